#!/usr/bin/env bash
# `make deps` for a user who is neither root nor may use sudo: it must name the
# missing packages, say what to ask an administrator for and fail, without
# trying apt-get or sudo. A package that exists nowhere stands in for a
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

# A PATH without sudo: only make, the shell, dpkg-query and what the recipe
# calls. The Makefile is copied beside them, since the unprivileged user may
# not be allowed into the source folder.
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
for tool in make sh bash dpkg-query grep id; do
    ln -s "$(command -v "$tool")" "$bin/$tool"
done
cp "$source_dir/Makefile" "$bin/Makefile"
chmod 755 "$bin"
chmod 644 "$bin/Makefile"

status=0
output=$(cd / && setpriv --reuid=65534 --regid=65534 --clear-groups \
    env -i PATH="$bin" HOME=/nonexistent \
    make -s -C "$bin" deps PACKAGES="make $missing" 2>&1) || status=$?
echo "$output"

[ $status -ne 0 ] || fail "make deps succeeded although $missing is missing"
grep -q "$missing" <<<"$output" || fail "make deps does not name the missing package"
grep -q "apt-get install $missing" <<<"$output" ||
    fail "make deps does not say what to ask an administrator to run"
grep -qi "administrator" <<<"$output" || fail "make deps does not mention an administrator"
grep -q "not found" <<<"$output" && fail "make deps reports a command that is not found"
grep "missing:" <<<"$output" | grep -qw make && fail "make deps lists an installed package as missing"
echo "make deps names $missing and what to ask for"
