#!/usr/bin/env bash
# What a screen reader learns of the window, through the desktop's own
# accessibility bus (AT-SPI), as Orca would ask it: the program is started on
# a virtual X display with a session bus and the accessibility bus, on an
# ext4 image mounted for the test, and screen-reader.py drives it through
# the bus alone and checks what it is told.
#   bash screen-reader.sh BUILD_DIR
# Exits with 77 (skipped) without root: the image is mounted.
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

here=$(cd "$(dirname "$0")" && pwd)

if [ "${1-}" = --inside ]; then
    shift
    build=$1
    work=$(mktemp -d)
    display_pid=
    cleanup() {
        # Each step whatever the one before did: under `set -e` a failing
        # step would end the clean-up there.
        if [ -n "$display_pid" ]; then kill "$display_pid" 2>/dev/null || true; fi
        umount "$work/mnt" 2>/dev/null || umount -l "$work/mnt" 2>/dev/null || true
        umount "$work" 2>/dev/null || umount -l "$work" 2>/dev/null || true
        rm -rf "$work" 2>/dev/null || true
    }
    trap cleanup EXIT
    # The image and the program's log on a tmpfs of this namespace: a test
    # killed before its clean-up leaves an empty folder, not the image.
    mount -t tmpfs -o size=128m vastrel-test "$work"

    # A drive of known contents: a label the window must show as plain text,
    # 4 KB clusters, names with a line break and right-to-left letters.
    # (Written as bytes: the shell turns \u escapes into UTF-8 only in a UTF-8 locale.)
    label=$(printf 'T\xc3\xa9st \xe2\x80\xaelabel')
    hebrew=$(printf '\xd7\xa2\xd7\x91\xd7\xa8\xd7\x99\xd7\xaa')
    # Inodes for the hundred thousand entries of the last walk (the image is
    # sparse: the tmpfs holds only what is written).
    truncate -s 192M "$work/disk.img"
    mkfs.ext4 -q -b 4096 -N 120000 -L "$label" "$work/disk.img"
    mkdir "$work/mnt"
    mount -o loop "$work/disk.img" "$work/mnt" || fail "cannot mount an ext4 image here"
    rmdir "$work/mnt/lost+found"
    mkdir -p "$work/mnt/docs/sub" "$work/mnt/photos"
    printf hello >"$work/mnt/docs/a.txt"
    head -c 5000 /dev/zero >"$work/mnt/docs/sub/b.bin"
    head -c 70000 /dev/zero >"$work/mnt/photos/big.raw"
    touch "$work/mnt/photos/line"$'\n'"break.jpg" "$work/mnt/photos/$hebrew.png"

    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
    display_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || fail "the virtual display did not start"
    export DISPLAY=":$(cat "$work/display")"
    export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    dbus-run-session -- bash "$0" --session "$build" "$work/mnt"
    exit
fi

if [ "${1-}" = --session ]; then
    build=$2
    mount_point=$3
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    bus=$!
    work=$(dirname "$mount_point")
    log=$work/program.log
    "$build/vastrel" >"$log" 2>&1 &
    program=$!
    status=0
    /usr/bin/python3 "$here/screen-reader.py" "$mount_point" || status=$?
    # The program ends on SIGTERM without asking; it is waited for, so that
    # it holds its log and the image no longer when they are let go.
    kill "$program" "$bus" 2>/dev/null || true
    wait "$program" "$bus" 2>/dev/null || true
    if [ $status != 0 ]; then
        echo "The program said:" >&2
        tail -n 40 "$log" >&2
    fi
    exit $status
fi

build=$(cd "$1" && pwd)
if [ "$(id -u)" != 0 ]; then
    echo "SKIP: the test mounts an image, which needs root"
    exit 77
fi
for tool in Xvfb dbus-run-session /usr/libexec/at-spi-bus-launcher unshare mkfs.ext4; do
    command -v "$tool" >/dev/null || fail "$tool is missing; 'make deps' installs it"
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
    fail "python3-pyatspi is missing; 'make deps' installs it"
# In a mount namespace of its own, so that the image goes with the test, and
# a process namespace whose first process dies with this one: killed (a
# timeout), it takes the display, the buses and the program with it, and
# with them the last hold on the image.
exec unshare --mount --propagation private --pid --mount-proc --kill-child \
    bash "$0" --inside "$build"
