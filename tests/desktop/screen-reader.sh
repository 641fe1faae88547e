#!/usr/bin/env bash
# What a screen reader learns of the window, through the desktop's own
# accessibility bus (AT-SPI), as Orca would ask it: the program is started on
# a virtual X display with a session bus and the accessibility bus, on an
# ext4 image mounted for the test, and screen-reader.py drives it through
# the bus alone and checks what it is told. With `orca`, Orca itself runs
# with a debug log, and orca-speech.py works the window by keyboard and
# checks what Orca speaks.
#   bash screen-reader.sh BUILD_DIR [orca]
# Exits with 77 (skipped) without root, as the image is mounted, and with
# `orca` where Orca is not installed.
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

here=$(cd "$(dirname "$0")" && pwd)

if [ "${1-}" = --inside ]; then
    shift
    build=$1
    mode=${2-}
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
    dbus-run-session -- bash "$0" --session "$build" "$work/mnt" "$mode"
    exit
fi

if [ "${1-}" = --session ]; then
    build=$2
    mount_point=$3
    mode=${4-}
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    bus=$!
    work=$(dirname "$mount_point")
    log=$work/program.log
    # The scripts' shared helpers are imported from here; no byte code is
    # left in the source tree.
    export PYTHONDONTWRITEBYTECODE=1
    helpers=()
    if [ "$mode" = orca ]; then
        # Orca with settings of its own, from a home of its own: a fresh
        # user's, whatever the machine's user set. Its debug log is written
        # a line at a time, so that what it says is read as it says it.
        mkdir -m 700 "$work/home" "$work/run"
        HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/home/.config \
            XDG_DATA_HOME=$work/home/.local/share XDG_CACHE_HOME=$work/home/.cache \
            /usr/bin/python3 "$here/orca-log-by-line.py" "$(command -v orca)" "$work/orca.log" \
            >"$work/orca.out" 2>&1 &
        helpers+=($!)
        script=(orca-speech.py "$mount_point" "$work/orca.log")
    else
        script=(screen-reader.py "$mount_point")
    fi
    "$build/vastrel" >"$log" 2>&1 &
    program=$!
    status=0
    /usr/bin/python3 "$here/${script[0]}" "${script[@]:1}" || status=$?
    # The program ends on SIGTERM without asking; it is waited for, so that
    # it holds its log and the image no longer when they are let go.
    # Orca takes SIGTERM for a request to shut its speech down in order,
    # which may never end: it is killed.
    kill "$program" "$bus" 2>/dev/null || true
    kill -KILL "${helpers[@]}" 2>/dev/null || true
    wait "$program" "${helpers[@]}" "$bus" 2>/dev/null || true
    if [ $status != 0 ]; then
        echo "The program said:" >&2
        tail -n 40 "$log" >&2
        if [ "$mode" = orca ]; then
            echo "Orca said:" >&2
            tail -n 20 "$work/orca.out" >&2
        fi
    fi
    exit $status
fi

build=$(cd "$1" && pwd)
mode=${2-}
if [ "$(id -u)" != 0 ]; then
    echo "SKIP: the test mounts an image, which needs root"
    exit 77
fi
if [ "$mode" = orca ] && ! command -v orca >/dev/null; then
    echo "SKIP: Orca is not installed; 'make deps' installs it"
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
    bash "$0" --inside "$build" "$mode"
