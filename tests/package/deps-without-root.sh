#!/usr/bin/env bash
# `make deps` for a user who is neither root nor may use sudo (none
# installed, or sudo that would ask for a password): it must name the missing
# packages, say what to ask an administrator for and fail, without trying
# apt-get or waiting for a password. A package that exists nowhere stands in for a
# missing one, so the machine's own packages are never touched.
#   bash deps-without-root.sh SOURCE_DIR
# Skips (77) when it cannot switch to an unprivileged user.
set -euo pipefail

source_dir=$(cd "$1" && pwd)
missing=vastrel-test-no-such-package

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null; then
    echo "SKIP: switching to an unprivileged user needs root and setpriv"
    exit 77
fi

# A PATH with only make, the shell, dpkg-query and what the recipe calls,
# and in the second run sudo, which this user may not use. The Makefile is
# copied beside them, since the unprivileged user may not be allowed into the
# source folder.
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
for tool in make sh bash dpkg-query grep id; do
    ln -s "$(command -v "$tool")" "$bin/$tool"
done
cp "$source_dir/Makefile" "$bin/Makefile"
chmod 755 "$bin"
chmod 644 "$bin/Makefile"

# `make deps` as user nobody, without a terminal: it must name the missing
# package, say what to ask an administrator for and fail, never waiting for a
# password (timeout ends a make that does).
check_refusal() {
    local status=0 output
    output=$(cd / && timeout 120 setpriv --reuid=65534 --regid=65534 --clear-groups \
        env -i PATH="$bin" HOME=/nonexistent \
        make -s -C "$bin" deps PROGRAM_PACKAGES="make $missing" TEST_PACKAGES= \
        2>&1 </dev/null) || status=$?
    echo "$output"

    [ $status -ne 124 ] || fail "make deps waited (for a password?) until it was stopped"
    [ $status -ne 0 ] || fail "make deps succeeded although $missing is missing"
    grep -q "$missing" <<<"$output" || fail "make deps does not name the missing package"
    grep -q "apt-get install $missing" <<<"$output" ||
        fail "make deps does not say what to ask an administrator to run"
    grep -qi "administrator" <<<"$output" || fail "make deps does not mention an administrator"
    grep -q "not found" <<<"$output" && fail "make deps reports a command that is not found"
    grep -qi "password:" <<<"$output" && fail "make deps asked for a password"
    grep "missing:" <<<"$output" | grep -qw make && fail "make deps lists an installed package as missing"
    return 0
}

check_refusal
echo "without sudo, make deps names $missing and what to ask for"

if command -v sudo >/dev/null; then
    ln -s "$(command -v sudo)" "$bin/sudo"
    output=$(check_refusal) || {
        echo "$output"
        exit 1
    }
    echo "$output"
    grep -q "sudo -v" <<<"$output" || fail "make deps does not tell a user of sudo to run 'sudo -v'"
    echo "with sudo but no rights to it, make deps names $missing and what to ask for"
fi
