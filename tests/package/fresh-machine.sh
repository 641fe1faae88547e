#!/usr/bin/env bash
# `make test-fresh`: the README's two commands on a fresh Debian machine, as
# a newcomer types them. A minimal Debian root is made with mmdebstrap from
# this machine's apt sources, with only git, make, ca-certificates and sudo
# added, and the project's last commit is cloned into it. Then:
#   1. in one copy, `make` as a user without sudo rights, which must name
#      the packages, print the apt-get install line and end with status 1;
#   2. there, `make run` as a user with sudo, until the window is shown on a
#      virtual display; it must not have installed the tests' packages;
#   3. there, `make test` as the same user, which must say how many tests
#      need root;
#   4. in another copy, `make test` as root.
# Every step's time is printed at the end and kept in WORK_DIR/times.txt.
# Everything runs in a mount namespace of its own, so no mount it makes
# outlives it; the roots are removed at the end. The packages downloaded are
# kept in WORK_DIR/apt-cache for the next run.
#
# With --ci (`make test-fresh-ci`) it leaves out step 4, which CI's own
# `make test` as root on a machine set up by make alone proves already, and
# the root's /tmp is a tmpfs (as Debian 13's is), where a chain of 100,000
# folders is made and removed in seconds rather than many minutes on some
# disks. A machine that cannot make a Debian root at all (it may not make a
# mount namespace, or mmdebstrap is missing or fails while the apt mirror
# does not answer) then skips the whole check with a notice, and ends with
# status 0: nothing of the project has run by then, so no failure of it is
# hidden. Without --ci that is a failure.
#   bash fresh-machine.sh [--ci] SOURCE_DIR WORK_DIR
set -euo pipefail
script_dir=$(cd "$(dirname "$0")" && pwd)

# How long `make run` may take to show the window (installing and building
# included), in seconds: generous, since other work may share the machine.
RUN_WAIT=1800

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

ci=false
if [ "${1:-}" = --ci ]; then
    ci=true
    shift
fi

# True when the first of this machine's apt sources answers.
mirror_answers() {
    local release probe status=0
    release=$(apt-get --print-uris update 2>/dev/null | awk -F"'" '/InRelease/ { print $2; exit }')
    [ -n "$release" ] || return 1
    probe=$(mktemp)
    timeout 60 /usr/lib/apt/apt-helper download-file "$release" "$probe" >/dev/null 2>&1 || status=$?
    rm -f "$probe"
    return $status
}

# This machine cannot make a Debian root, for the reason given: a failure,
# but with --ci a skip that says so plainly, as the last thing printed.
cannot_make_root() {
    $ci || fail "this machine cannot make a Debian root: $*"
    step_name=
    {
        echo
        echo "************************************************************************"
        echo "SKIPPED: make test-fresh-ci: this machine cannot make a Debian root:"
        echo "  $*"
        echo "The README's two commands were NOT tried on a fresh machine."
        echo "************************************************************************"
    } >&2
    exit 0
}

[ "$(id -u)" = 0 ] || fail "make test-fresh needs root (it makes a Debian root and mounts into it)"
for tool in unshare chroot git Xvfb xwininfo; do
    command -v "$tool" >/dev/null || fail "$tool is missing; 'make deps' installs it"
done
if ! command -v mmdebstrap >/dev/null; then
    mirror_answers || cannot_make_root "mmdebstrap is not installed, and the apt mirror does not answer"
    fail "mmdebstrap is missing; apt-get install mmdebstrap installs it"
fi

source_dir=$(cd "$1" && pwd)
mkdir -p "$2"
work=$(cd "$2" && pwd)

# Again, in a mount namespace of its own whose mounts do not reach the machine.
if [ "${VASTREL_FRESH_NAMESPACE:-}" != 1 ]; then
    unshare --mount --propagation private true 2>/dev/null ||
        cannot_make_root "it may not make a mount namespace (unshare --mount fails)"
    $ci && set -- --ci "$@"
    exec unshare --mount --propagation private env VASTREL_FRESH_NAMESPACE=1 bash "$0" "$@"
fi

cache=$work/apt-cache
base=$work/base
as_root=$work/root-as-root
as_user=$work/root-as-user
times=$work/times.txt
mkdir -p "$cache"
: >"$times"

xvfb_pid=
run_pid=
cleanup() {
    [ -z "$step_name" ] ||
        printf '%-58s %4d s, failed\n' "$step_name" $((SECONDS - step_start)) | tee -a "$times"
    [ -z "$run_pid" ] || kill -KILL -- "-$run_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    # Detached at once even where a process left behind still uses them, so
    # that removing the roots cannot reach through a mount into the machine's
    # /dev or the package cache. The base has the cache mounted in it while
    # mmdebstrap runs.
    local mount
    for mount in "$as_root" "$as_user" "$base/var/cache/apt/archives"; do
        ! mountpoint -q "$mount" 2>/dev/null || umount -R -l "$mount" || true
    done
    if findmnt -rn -o TARGET | grep -qF "$work/"; then
        echo "Some mounts under $work are left; the roots there are not removed." >&2
    else
        rm -rf "$base" "$as_root" "$as_user"
    fi
}
trap cleanup EXIT
trap 'exit 143' TERM HUP INT

# Runs "$@" as one timed step named $1. A step that fails has its time
# written too, by cleanup.
step_name=
step_start=
step() {
    step_name=$1
    shift
    echo "=== $step_name"
    step_start=$SECONDS
    "$@"
    printf '%-58s %4d s\n' "$step_name" $((SECONDS - step_start)) | tee -a "$times"
    step_name=
}

# The machine's own apt sources, Debian's release and its packages already
# downloaded (hard links where the cache is on the same filesystem).
make_base() {
    local sources=()
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [ -s "$file" ] && sources+=("$file")
    done
    [ ${#sources[@]} -gt 0 ] || cannot_make_root "it has no apt sources"
    # shellcheck source=/dev/null
    local suite
    suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    cp -nl /var/cache/apt/archives/*.deb "$cache/" 2>/dev/null || cp -n /var/cache/apt/archives/*.deb "$cache/" 2>/dev/null || true
    rm -rf "$base"
    # The package lists stay, as after Debian's installer; make brings them
    # up to date first anyway.
    if ! mmdebstrap --quiet --variant=minbase --include=git,make,ca-certificates,sudo \
        --skip=cleanup/apt/cache --skip=cleanup/apt/lists --skip=essential/unlink \
        --setup-hook='mkdir -p "$1/var/cache/apt/archives/"' \
        --setup-hook="mount --bind '$cache' \"\$1/var/cache/apt/archives\"" \
        --customize-hook='umount "$1/var/cache/apt/archives"' \
        "$suite" "$base" "${sources[@]}"; then
        mirror_answers || cannot_make_root "mmdebstrap failed, and the apt mirror does not answer"
        fail "mmdebstrap failed"
    fi
    # Two users: one who may use sudo without a password, one who may not.
    chroot "$base" useradd --create-home --shell /bin/bash ann
    chroot "$base" useradd --create-home --shell /bin/bash bob
    echo 'ann ALL=(ALL) NOPASSWD: ALL' >"$base/etc/sudoers.d/ann"
    chmod 440 "$base/etc/sudoers.d/ann"
}

# A copy of the base (the base itself where it is the only one), mounted on
# itself, with the machine's /proc, /sys and /dev (loop devices and /dev/fuse
# for the tests), its own /run, with --ci its own /tmp, the shared package
# cache and the virtual display's socket folder; the project cloned for the
# users named after it.
make_root() {
    local root=$1 user home
    shift
    if $ci; then
        mv "$base" "$root"
    else
        cp -a "$base" "$root"
    fi
    # A mount of its own, as a machine's root is: the tests' own mount
    # namespaces (unshare --mount) change its propagation.
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=755 tmpfs "$root/run"
    mount --bind "$cache" "$root/var/cache/apt/archives"
    ! $ci || mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
    mkdir -p "$root/tmp/.X11-unix"
    mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
    for user in "$@"; do
        home=$(chroot "$root" getent passwd "$user" | cut -d: -f6)
        git clone --quiet "$source_dir" "$root$home/vastrel"
        chroot "$root" chown -R "$user:" "$home/vastrel"
    done
}

# Runs a shell command line as $2 in the root $1, in the user's clone, with
# the environment of a new login and no terminal.
as() {
    local root=$1 user=$2 home
    shift 2
    home=$(chroot "$root" getent passwd "$user" | cut -d: -f6)
    chroot --userspec="$user:$user" --groups="$user" "$root" \
        env -i HOME="$home" USER="$user" LOGNAME="$user" PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin \
        LANG=C.UTF-8 ${DISPLAY:+DISPLAY=$DISPLAY} \
        bash -c "cd ~/vastrel && $*" </dev/null
}
as_root_user() {
    local root=$1
    shift
    chroot "$root" env -i HOME=/root USER=root LOGNAME=root PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin \
        LANG=C.UTF-8 bash -c "cd ~/vastrel && $*" </dev/null
}

make_roots() {
    $ci || make_root "$as_root" root
    make_root "$as_user" ann bob
}

root_make_test() {
    as_root_user "$as_root" make test || fail "make test as root failed"
}

make_without_sudo() {
    local output status=0
    output=$(as "$as_user" bob make 2>&1) || status=$?
    echo "$output"
    # The recipe ends with status 1, make then with its own 2.
    [ $status -eq 2 ] && grep -q '\] Error 1$' <<<"$output" ||
        fail "make as a user without sudo rights ended with status $status, not make's 2 after the recipe's 1"
    grep -q '^    apt-get install .*qt6-base-dev' <<<"$output" ||
        fail "make as a user without sudo rights printed no apt-get install line"
}

. "$script_dir/window-shown.sh"

user_make_run() {
    setsid bash -c "$(declare -f as); as '$as_user' ann make run" &
    run_pid=$!
    local waited=0
    until window_shown; do
        kill -0 "$run_pid" 2>/dev/null || {
            local status=0
            wait "$run_pid" || status=$?
            run_pid=
            fail "make run ended (status $status) before the window was shown"
        }
        [ $waited -lt $((RUN_WAIT * 2)) ] || fail "make run showed no window within $RUN_WAIT s"
        sleep 0.5
        waited=$((waited + 1))
    done
    echo "the window is shown"
    kill -TERM -- "-$run_pid"
    wait "$run_pid" || true
    run_pid=
    # Only what the program needs: not GoogleTest, nor the virtual display.
    for package in libgtest-dev xvfb clang-format; do
        if chroot "$as_user" dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            fail "make run installed $package, which only the tests need"
        fi
    done
}

user_make_test() {
    local output status=0
    as "$as_user" ann make test 2>&1 | tee "$work/user-test.log" || status=$?
    [ $status -eq 0 ] || fail "make test as a user with sudo failed"
    grep -Eq '^[0-9]+ tests? need root' "$work/user-test.log" ||
        fail "make test as a user does not say how many tests need root"
}

start_display() {
    mkdir -p /tmp/.X11-unix
    local fifo=$work/displayfd
    rm -f "$fifo"
    mkfifo "$fifo"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$fifo" >/dev/null 2>&1 &
    xvfb_pid=$!
    local number
    read -r number <"$fifo"
    rm -f "$fifo"
    export DISPLAY=:$number
}

total_start=$SECONDS
step "make the Debian root (mmdebstrap)" make_base
if $ci; then
    step "clone the project into it" make_roots
else
    step "copy it twice and clone the project" make_roots
fi
step "user without sudo rights: make (must fail)" make_without_sudo
start_display
step "user with sudo: make run, until the window is shown" user_make_run
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=
unset DISPLAY
step "user with sudo: make test" user_make_test
$ci || step "root: make test" root_make_test
printf '%-58s %4d s\n' "all" $((SECONDS - total_start)) | tee -a "$times"
echo
cat "$times"
echo "make test-fresh: the two commands work on a fresh machine"
