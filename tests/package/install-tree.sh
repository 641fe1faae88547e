#!/usr/bin/env bash
# Installs the build into a staging folder with the project's install rules and
# checks what a desktop finds there: the program, a valid menu entry, valid
# AppStream metainfo that names them, and the icon at every size it needs.
#   bash install-tree.sh BUILD_DIR STAGE_DIR
set -euo pipefail

build=$1
stage=$2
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
    [ "$(entry Comment)" = "32-bit Tool for Examining Hard Disk Cluster Effectiveness" ] ||
        fail "the menu entry's comment is not the program's description"
else
    fail "$desktop is not installed"
fi

if [ -f "$metainfo" ]; then
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"
    # The tree check also finds the menu entry that the metainfo launches.
    appstreamcli validate-tree --no-net "$stage" || fail "appstreamcli rejects the install tree"
    grep -q '<binary>vastrel</binary>' "$metainfo" || fail "the metainfo does not provide vastrel"
    grep -q '<screenshot type="default">' "$metainfo" || fail "the metainfo has no screenshot"
else
    fail "$metainfo is not installed"
fi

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
