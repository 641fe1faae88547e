#!/usr/bin/env bash
# Builds the Debian package from a finished build, installs it into this
# machine with apt-get, asks the installed program its version without a
# display, starts the installed /usr/bin/vastrel on a virtual X
# display, waits for its main window "Vastrel" to be shown, checks that it
# stays up until it is closed, closes it with SIGTERM (the program then ends
# without asking, with exit status 0), and removes the package again.
#   bash package-install.sh BUILD_DIR WORK_DIR
# Exits with 77 (skipped) without root or without apt-get.
set -euo pipefail

# How long the program may take to show its window or to end, in seconds:
# generous, since other work may share the machine.
START_WAIT=60
END_WAIT=30

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

. "$(dirname "$0")/window-shown.sh"

# Inside the virtual display: start the installed program and watch it.
on_display() {
    # On the virtual display itself, whatever platform the tests chose.
    env -u QT_QPA_PLATFORM /usr/bin/vastrel &
    local pid=$!
    local waited=0
    until window_shown; do
        kill -0 "$pid" 2>/dev/null || {
            wait "$pid" && status=0 || status=$?
            fail "vastrel ended (status $status) before showing its window"
        }
        [ $waited -lt $((START_WAIT * 10)) ] || {
            kill -KILL "$pid"
            xwininfo -root -tree | grep -v '(has no name)' >&2 || true
            fail "vastrel showed no window named Vastrel within $START_WAIT s"
        }
        sleep 0.1
        waited=$((waited + 1))
    done
    echo "vastrel shows its window"

    # Ready: it must now wait for the user, not end or close by itself.
    sleep 2
    kill -0 "$pid" 2>/dev/null || fail "vastrel ended by itself after showing its window"
    window_shown || fail "vastrel's window closed by itself"

    kill -TERM "$pid"
    waited=0
    while kill -0 "$pid" 2>/dev/null; do
        [ $waited -lt $((END_WAIT * 10)) ] || {
            kill -KILL "$pid"
            fail "vastrel did not end within $END_WAIT s of SIGTERM"
        }
        sleep 0.1
        waited=$((waited + 1))
    done
    local status=0
    wait "$pid" || status=$?
    [ $status -eq 0 ] || fail "vastrel ended with status $status on SIGTERM"
    echo "vastrel ended on SIGTERM with status 0"
}

if [ "${1:-}" = --on-display ]; then
    on_display
    exit 0
fi

build=$(cd "$1" && pwd)
work=$2
# shellcheck source=make-deb.sh
. "$(dirname "$0")/make-deb.sh"

if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null || ! command -v dpkg >/dev/null; then
    echo "SKIP: installing a package needs root and apt-get"
    exit 77
fi
for tool in cpack dpkg-shlibdeps xvfb-run xwininfo; do
    command -v "$tool" >/dev/null || fail "$tool is missing; 'make deps' installs it"
done

make_deb

# The dependencies come from the libraries the program links.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libqt6widgets6 libqt6svg6 libmount1 libblkid1 libc6; do
    [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] ||
        fail "the package does not depend on $library"
done

# A vastrel installed before the test stays installed (at the built version).
was_installed=no
if dpkg-query -W -f='${Status}' vastrel 2>/dev/null | grep -q 'install ok installed'; then
    was_installed=yes
fi
# The package is removed again however the test ends. apt-get and dpkg wait
# for another apt (an update running beside) instead of failing on its lock.
apt_get() {
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"
}
remove_package() {
    [ $was_installed = no ] || return 0
    dpkg-query -W -f='${Status}' vastrel 2>/dev/null | grep -q 'install ok installed' || return 0
    apt_get remove -y -qq vastrel
}
trap 'remove_package >/dev/null 2>&1 || echo "vastrel could not be removed" >&2' EXIT
trap 'exit 143' TERM HUP INT

(cd "$work" && apt_get install -y -qq "./$(basename "$deb")") ||
    fail "apt-get could not install $deb"
for file in /usr/bin/vastrel /usr/share/applications/io.github.vastrel.Vastrel.desktop \
    /usr/share/metainfo/io.github.vastrel.Vastrel.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/vastrel.svg \
    /usr/share/icons/hicolor/48x48/apps/vastrel.png; do
    dpkg -S "$file" >/dev/null 2>&1 || fail "the package does not install $file"
done
# The command line answers without a display, and its manual page is found.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/vastrel --version) ||
    fail "vastrel --version failed without a display"
[ "$version" = "vastrel $(dpkg-deb -f "$deb" Version)" ] || fail "vastrel --version says '$version'"
man -w vastrel >/dev/null 2>&1 || fail "man finds no page for vastrel"

xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --on-display

remove_package || fail "apt-get could not remove vastrel"
if [ $was_installed = no ]; then
    [ ! -e /usr/bin/vastrel ] || fail "/usr/bin/vastrel is still there after removing the package"
fi
echo "the package installs, runs and removes cleanly"
