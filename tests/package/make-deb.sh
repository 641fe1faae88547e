# Sourced by the package tests. make_deb builds the Debian package of the
# build folder $build with cpack in the folder $work, made anew, and sets
# $deb to the one package made; it stops through the caller's fail() when
# cpack fails or makes anything but one package.
make_deb() {
    rm -rf "$work"
    mkdir -p "$work"
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || {
        cat "$work/cpack.log" >&2
        fail "cpack could not build the package"
    }
    local debs=("$work"/vastrel_*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single vastrel_*.deb"
    deb=${debs[0]}
}
