#!/usr/bin/env bash
# Measures the walk on a synthetic tree of about a million entries, made once
# under the build folder, against the floor (the least work a single-threaded
# walk must do: getdents64 and statx, no engine) and against du -sx.
#
# Warm (the default): each walk runs once to warm the caches, then RUNS times
# (3 unless set); the best time counts. COLD=1 (root only): the kernel's
# caches are dropped before every run, as on the first analysis of a disk.
# BIG=1 also makes a tree of about four million entries (once) and measures
# the peak resident memory of a walk of it with the tree off.
#
# Prints the ratios of one run of the script, the longest gap between two
# passes of the event loop in each mode, how long a stop takes, the memory,
# and checks that every walk found the same figures, and built the same tree,
# as the single-threaded listing (--threads 0).
set -euo pipefail
build=${1:-build}
runs=${RUNS:-3}
cold=${COLD:-0}
big=${BIG:-0}
tree="$build/bench-tree"
marker="$build/bench-tree.complete"

if [ "$cold" = 1 ] && [ "$(id -u)" != 0 ]; then
    echo "COLD=1 drops the kernel's caches before each run, which needs root: skipped."
    exit 0
fi

if [ ! -f "$marker" ]; then
    rm -rf "$tree"
    echo "Making the synthetic tree under $tree (once)..."
    "$build/makebenchtree" "$tree"
    touch "$marker"
fi
if [ "$big" = 1 ] && [ ! -f "$build/bench-tree-4m.complete" ]; then
    rm -rf "$build/bench-tree-4m"
    echo "Making the four-million-entry tree under $build/bench-tree-4m (once)..."
    "$build/makebenchtree" "$build/bench-tree-4m" 4
    touch "$build/bench-tree-4m.complete"
fi

export QT_QPA_PLATFORM=offscreen

drop_caches() {
    sync
    echo 3 > /proc/sys/vm/drop_caches
}

# du -sx as a JSON line with its time.
du_walk() {
    local start end
    start=$(date +%s.%N)
    du -sx "$1" > /dev/null
    end=$(date +%s.%N)
    python3 -c 'import sys; print("{\"seconds\": %.4f}" % (float(sys.argv[2]) - float(sys.argv[1])))' \
        "$start" "$end"
}

# best CMD...: warm, runs CMD once to warm the caches, then $runs times;
# cold, $runs times after dropping the caches. Prints the JSON line of the
# fastest run (its last output line), with the longest event-loop gap of all
# runs.
best() {
    local lines=()
    [ "$cold" = 1 ] || "$@" > /dev/null 2>&1
    for _ in $(seq "$runs"); do
        [ "$cold" = 1 ] && drop_caches
        lines+=("$("$@" 2>/dev/null | tail -n 1)")
    done
    python3 - "${lines[@]}" <<'PY'
import json, sys
runs = [json.loads(line) for line in sys.argv[1:]]
fastest = min(runs, key=lambda d: d["seconds"])
worst = max(runs, key=lambda d: d.get("max_event_gap_ms", 0))
fastest["worst_gap_ms"] = float(worst.get("max_event_gap_ms", 0))
fastest["worst_gap_steal_ms"] = float(worst.get("host_steal_ms", 0)) if fastest["worst_gap_ms"] > 0 else 0.0
print(json.dumps(fastest))
PY
}

mode=$([ "$cold" = 1 ] && echo cold || echo warm)
echo "Walks of $tree, $mode, best of $runs:"
floor=$(best "$build/floorwalk" "$tree")
echo "  floor (getdents64 + statx):     $floor"
single=$(best "$build/scanbench" --threads 0 "$tree")
echo "  single-threaded, tree off:      $single"
plain=$(best "$build/scanbench" "$tree")
echo "  threads, tree off:              $plain"
withtree=$(best "$build/scanbench" --tree "$tree")
echo "  threads, tree on:               $withtree"
singletree=$(best "$build/scanbench" --threads 0 --tree "$tree")
echo "  single-threaded, tree on:       $singletree"
quiet=$(best "$build/scanbench" --no-interrupt "$tree")
echo "  threads, not interruptible:     $quiet"
du=$(best du_walk "$tree")
echo "  du -sx:                         $du"
# A stop a third of the way into a walk with the tree on.
stopafter=$(python3 -c 'import json,sys; print("%.3f" % (json.loads(sys.argv[1])["seconds"] / 3))' "$withtree")
[ "$cold" = 1 ] && drop_caches
stop=$("$build/scanbench" --tree --stop-after "$stopafter" "$tree" 2>/dev/null | tail -n 1)
echo "  stopped after ${stopafter} s:      $stop"
big_line="null"
big_single="null"
if [ "$big" = 1 ]; then
    # Warm, the big tree is walked once first: it may have left the caches
    # while the smaller one was walked.
    [ "$cold" = 1 ] && drop_caches || "$build/floorwalk" "$build/bench-tree-4m" > /dev/null
    big_line=$("$build/scanbench" "$build/bench-tree-4m" 2>/dev/null | tail -n 1)
    echo "  four million entries, tree off: $big_line"
    [ "$cold" = 1 ] && drop_caches
    big_single=$("$build/scanbench" --threads 0 "$build/bench-tree-4m" 2>/dev/null | tail -n 1)
    echo "  the same, single-threaded:      $big_single"
fi

python3 - "$mode" "$floor" "$single" "$plain" "$withtree" "$singletree" "$quiet" "$du" "$stop" \
    "$big_line" "$big_single" <<'PY'
import json, sys
mode = sys.argv[1]
floor, single, plain, tree, singletree, quiet, du, stop = (json.loads(a) for a in sys.argv[2:10])
big, big_single = json.loads(sys.argv[10]), json.loads(sys.argv[11])
cold = mode == "cold"
failures = []

def check(ok, what):
    if not ok:
        failures.append(what)
    return "" if ok else "   <-- missed"

figures = ("entries", "total_bytes", "unused_bytes", "unreadable_dirs")
for name, walk in (("tree off", plain), ("tree on", tree), ("not interruptible", quiet),
                   ("single-threaded, tree on", singletree)):
    for key in figures:
        if walk[key] != single[key]:
            failures.append(f"{name}: {key} {walk[key]} differs from --threads 0's {single[key]}")
if single["entries"] != floor["entries"]:
    failures.append("the floor counted another number of entries")
if tree["node_order"] != singletree["node_order"]:
    failures.append("the tree's nodes differ from those of --threads 0, or their order")

f = floor["seconds"]
print()
print(f"{single['entries']:,} entries, {plain['threads']} worker threads, {mode} caches")
print()
print(f"| walk | seconds | / floor | target |")
print(f"| --- | --- | --- | --- |")
print(f"| the single-threaded floor | {f:.3f} | 1.000 | |")
target_plain, target_tree = 0.65, (0.7 if cold else 0.8)
r = plain["seconds"] / f
print(f"| scanbench, tree off | {plain['seconds']:.3f} | {r:.3f} | <= {target_plain} |"
      + check(r <= target_plain, "tree off / floor"))
r = tree["seconds"] / f
print(f"| scanbench --tree | {tree['seconds']:.3f} | {r:.3f} | <= {target_tree} |"
      + check(r <= target_tree, "tree on / floor"))
print(f"| scanbench --no-interrupt | {quiet['seconds']:.3f} | {quiet['seconds'] / f:.3f} | |")
print(f"| scanbench --threads 0 | {single['seconds']:.3f} | {single['seconds'] / f:.3f} | |")
print(f"| scanbench --threads 0 --tree | {singletree['seconds']:.3f} | {singletree['seconds'] / f:.3f} | |")
print(f"| du -sx | {du['seconds']:.3f} | {du['seconds'] / f:.3f} | |")
print()
r = plain["seconds"] / du["seconds"]
print(f"tree off / du -sx:          {r:.3f}" + (f"   (target <= 0.6){check(r <= 0.6, 'tree off / du')}" if cold else ""))
print(f"CPU time, tree off:         {plain['cpu_seconds']:.2f} s ({plain['cpu_seconds'] / single['cpu_seconds']:.2f} x that of --threads 0), "
      f"{plain['walk_thread_cpu_seconds']:.2f} s of it on the walk's thread")
print(f"directories waited for:     {plain['waits']:,} of {plain['directories']:,}")
print(f"read ahead at most:         {plain['most_bytes_ahead'] / 1048576:.1f} MiB, {plain['most_descriptors']} descriptors")
worst = max(plain, tree, key=lambda walk: walk["worst_gap_ms"])
gap = worst["worst_gap_ms"]
print(f"longest event-loop gap:     {gap:.1f} ms   (target <= 20, tree off and on)"
      + check(gap <= 20, "event-loop gap"))
if worst.get("worst_gap_steal_ms", 0) > 0:
    print(f"  the host held this machine's processors {worst['worst_gap_steal_ms']:.0f} ms during that run")
print(f"  Interruptible Search off: {quiet['worst_gap_ms']:.1f} ms   (target <= 50)"
      + check(quiet["worst_gap_ms"] <= 50, "event-loop gap, not interruptible"))
if "stop_ms" in stop:
    print(f"stop answered in:           {stop['stop_ms']:.1f} ms   (target <= 50)"
          + check(stop["stop_ms"] <= 50, "stop"))
else:
    failures.append("the stop came after the walk had ended")
rss, rss0 = plain["peak_rss_bytes"], single["peak_rss_bytes"]
print(f"peak RSS, tree off:         {rss / 1048576:.1f} MiB ({rss / rss0:.2f} x --threads 0)"
      + check(rss <= 1.1 * rss0, "peak RSS, tree off"))
rss, rss0 = tree["peak_rss_bytes"], singletree["peak_rss_bytes"]
print(f"peak RSS, tree on:          {rss / 1048576:.1f} MiB ({rss / rss0:.2f} x --threads 0)"
      + check(rss <= 1.1 * rss0, "peak RSS, tree on"))
b, b0 = tree["tree_bytes_per_node"], singletree["tree_bytes_per_node"]
print(f"tree bytes per node:        {b:.1f} ({b / b0:.2f} x --threads 0)"
      + check(b <= 1.1 * b0, "tree bytes per node"))
if big:
    rss = big["peak_rss_bytes"]
    print(f"peak RSS, {big['entries']:,} entries, tree off: {rss / 1048576:.1f} MiB "
          f"(--threads 0: {big_single['peak_rss_bytes'] / 1048576:.1f} MiB)   (target < 64)"
          + check(rss < 64 << 20, "peak RSS of four million entries"))
    for key in figures:
        if big[key] != big_single[key]:
            failures.append(f"four million entries: {key} differs from --threads 0's")
print()
if failures:
    print("Missed: " + "; ".join(failures))
else:
    print("Every figure and node order equal to --threads 0's; every target met.")
PY
