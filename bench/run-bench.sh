#!/usr/bin/env bash
# Measures the walk on a synthetic tree of about a million entries, made once
# under the build folder, side by side with the floor (the least work a
# single-threaded walk must do: getdents64 and statx, no engine), a bare walk
# on threads in no order, du -sx, and ncdu and gdu where they are installed.
#
# Warm (the default): one walk fills the caches, then every walker runs once
# in each of RUNS interleaved rounds (3 unless set); medians count. COLD=1
# (root only): the kernel's caches are dropped before every run, as on the
# first analysis of a disk. BIG=1 also makes four sibling folders of 900,000
# files each (once) and compares the peak resident memory of a walk of them
# with the tree off with that of --threads 0.
#
# Prints each walker's time as a ratio to the floor, its processor time, the
# disk reads it caused and its peak memory; the longest gap between two passes
# of the event loop, how long a stop takes, and checks that every walk found
# the same figures, and built the same tree, as the walk without reader
# threads (--threads 0).
set -euo pipefail
build=${1:-build}
tree="$build/bench-tree"
wide="$build/bench-tree-wide"

if [ "${COLD:-0}" = 1 ] && [ "$(id -u)" != 0 ]; then
    echo "COLD=1 drops the kernel's caches before each run, which needs root: skipped."
    exit 0
fi

if [ ! -f "$tree.complete" ]; then
    rm -rf "$tree"
    echo "Making the synthetic tree under $tree (once)..."
    "$build/makebenchtree" "$tree"
    touch "$tree.complete"
fi
args=("$build" "$tree")
if [ "${BIG:-0}" = 1 ]; then
    if [ ! -f "$wide.complete" ]; then
        rm -rf "$wide"
        echo "Making four folders of 900,000 files under $wide (once)..."
        "$build/makebenchtree" --wide "$wide"
        touch "$wide.complete"
    fi
    args+=("$wide")
fi

export QT_QPA_PLATFORM=offscreen
exec python3 "$(dirname "$0")/compare-walks.py" "${args[@]}"
