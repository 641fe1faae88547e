#!/usr/bin/env bash
# Installs the build into a staging folder with the project's install rules and
# checks what a desktop finds there: the program, a valid menu entry, valid
# AppStream metainfo that names them, the icon at every size it needs, and
# the manual page and changelog as Debian wants them.
#   bash install-tree.sh BUILD_DIR STAGE_DIR SOURCE_DIR VERSION
set -euo pipefail

build=$1
stage=$2
source_dir=$3
version=$4
app_id=io.github.vastrel.Vastrel
sizes="16 22 24 32 48 64 128 256"

failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

for tool in desktop-file-validate appstreamcli; do
    if ! command -v "$tool" >/dev/null; then
        echo "install-tree.sh: $tool is missing; 'make deps' installs it." >&2
        exit 1
    fi
done

rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
usr=$stage/usr

[ -x "$usr/bin/vastrel" ] || fail "usr/bin/vastrel is not installed"
[ -f "$usr/share/doc/vastrel/copyright" ] || fail "the licence is not installed"

desktop=$usr/share/applications/$app_id.desktop
metainfo=$usr/share/metainfo/$app_id.metainfo.xml
if [ -f "$desktop" ]; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
    entry() { sed -n "s/^$1=//p" "$desktop"; }
    [ "$(entry Name)" = Vastrel ] || fail "the menu entry is not named Vastrel"
    [ "$(entry Exec)" = vastrel ] || fail "the menu entry does not start vastrel"
    [ "$(entry Icon)" = vastrel ] || fail "the menu entry's icon is not vastrel"
    [ "$(entry Terminal)" = false ] || fail "the menu entry asks for a terminal"
    [ "$(entry Categories)" = "System;Filesystem;" ] || fail "the menu entry's categories"
    # The comment says in plain words what the program does.
    [ "$(entry Comment)" = "See how well a disk's cluster size suits the files on it" ] ||
        fail "the menu entry's comment is $(entry Comment)"
else
    fail "$desktop is not installed"
fi

if [ -f "$metainfo" ]; then
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"
    # The tree check also finds the menu entry that the metainfo launches.
    appstreamcli validate-tree --no-net "$stage" || fail "appstreamcli rejects the install tree"
    grep -q '<binary>vastrel</binary>' "$metainfo" || fail "the metainfo does not provide vastrel"
    grep -q '<screenshot type="default">' "$metainfo" || fail "the metainfo has no screenshot"
    # The screenshot's address names a picture the homepage (docs/) has.
    image=$(sed -n 's|.*<image>.*/screenshots/\([^<]*\)</image>.*|\1|p' "$metainfo")
    [ -n "$image" ] && [ -f "$source_dir/docs/screenshots/$image" ] ||
        fail "the screenshot '$image' is not in docs/screenshots/"
    grep -Eq "<release version=\"$version\" date=\"[0-9]{4}-[0-9]{2}-[0-9]{2}\"/>" "$metainfo" ||
        fail "the metainfo lists no release $version with its date"
    grep -q '<summary>See how well' "$metainfo" || fail "the metainfo's summary is not plain"
else
    fail "$metainfo is not installed"
fi

# gzip -9n: compressed, with no file name and no time in the header.
for doc in share/man/man1/vastrel.1.gz share/doc/vastrel/changelog.gz; do
    if [ ! -f "$usr/$doc" ]; then
        fail "usr/$doc is not installed"
    elif ! gzip -t "$usr/$doc"; then
        fail "usr/$doc is not gzip data"
    elif [ "$(od -An -tx1 -j3 -N5 "$usr/$doc" | tr -d ' ')" != 0000000000 ]; then
        fail "usr/$doc keeps a file name or a time"
    fi
done
if [ -f "$usr/share/man/man1/vastrel.1.gz" ]; then
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
        "$usr/share/man/man1/vastrel.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "groff warns about the manual page: $warnings"
fi
[ "$(zcat "$usr/share/doc/vastrel/changelog.gz" | head -n 1)" = \
    "vastrel ($version) unstable; urgency=medium" ] ||
    fail "the changelog does not start with version $version"

icons=$usr/share/icons/hicolor
grep -q '<svg' "$icons/scalable/apps/vastrel.svg" 2>/dev/null ||
    fail "the scalable icon is missing or is not SVG"
# A PNG file starts with an 8-byte signature and its IHDR chunk, whose first
# fields are the width and the height as 32-bit big-endian numbers.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print ($1*2^24+$2*2^16+$3*2^8+$4) "x" ($5*2^24+$6*2^16+$7*2^8+$8) }'; }
for size in $sizes; do
    png=$icons/${size}x${size}/apps/vastrel.png
    if [ ! -f "$png" ]; then
        fail "the ${size} px icon is missing"
    elif [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' ')" != 89504e470d0a1a0a ]; then
        fail "the ${size} px icon is not a PNG file"
    elif [ "$(png_size "$png")" != "${size}x${size}" ]; then
        fail "the ${size} px icon measures $(png_size "$png")"
    fi
done

exit $failed
