#!/usr/bin/env bash
# Measures the walk against the floor (getdents64 + statx, no engine) on a
# synthetic tree of about a million entries, made once under the build folder.
# Each walk runs once to warm the cache, then RUNS times; the best time counts.
set -euo pipefail
build=${1:-build}
runs=${RUNS:-3}
tree="$build/bench-tree"
marker="$build/bench-tree.complete"

if [ ! -f "$marker" ]; then
    rm -rf "$tree"
    echo "Making the synthetic tree under $tree (once)..."
    "$build/makebenchtree" "$tree"
    touch "$marker"
fi

export QT_QPA_PLATFORM=offscreen

# best KEY CMD...: runs CMD once to warm up, then $runs times; prints the JSON
# line of the fastest run (its last output line).
best() {
    local best_line="" best_time=""
    "$@" > /dev/null
    for _ in $(seq "$runs"); do
        local line
        line=$("$@" | tail -n 1)
        local t
        t=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["seconds"])' "$line")
        if [ -z "$best_time" ] || python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) < float(sys.argv[2]) else 1)' "$t" "$best_time"; then
            best_time=$t
            best_line=$line
        fi
    done
    echo "$best_line"
}

floor=$(best "$build/floorwalk" "$tree")
echo "floor (getdents64 + statx): $floor"
plain=$(best "$build/scanbench" "$tree")
echo "walk, tree off:             $plain"
withtree=$(best "$build/scanbench" --tree "$tree")
echo "walk, tree on:              $withtree"
quiet=$(best "$build/scanbench" --no-interrupt "$tree")
echo "walk, not interruptible:    $quiet"

python3 - "$floor" "$plain" "$withtree" "$quiet" <<'PY'
import json, sys
floor, plain, tree, quiet = (json.loads(a) for a in sys.argv[1:5])
assert plain["entries"] == floor["entries"] == tree["entries"] == quiet["entries"], \
    "walks disagree on the entry count"
print()
print(f"entries:                  {plain['entries']:,}")
print(f"tree off / floor:         {plain['seconds'] / floor['seconds']:.3f}   (target <= 1.15)")
print(f"tree on  / floor:         {tree['seconds'] / floor['seconds']:.3f}   (target <= 1.60)")
print(f"tree bytes per node:      {tree.get('tree_bytes_per_node', float('nan')):.1f}   (target <= 64)")
print(f"peak RSS, tree on:        {tree['peak_rss_bytes'] / 1048576:.0f} MiB")
print()
print("Interruptible Search      walk (tree off)   longest event-loop gap   passes")
on_gap = max(plain['max_event_gap_ms'], tree['max_event_gap_ms'])
print(f"  on                      {plain['seconds']:7.3f} s        {on_gap:6.1f} ms (target <= 10)   {plain['event_passes']:,}")
print(f"  off                     {quiet['seconds']:7.3f} s        {quiet['max_event_gap_ms']:6.1f} ms (target <= 50)   {quiet['event_passes']:,}")
PY
