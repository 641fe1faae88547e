#!/usr/bin/env python3
"""Walks the benchmark's tree with every walker side by side and prints a table.

Usage: compare-walks.py BUILD TREE [WIDE_TREE]

The walkers run in interleaved rounds (one run of each per round, RUNS rounds,
3 unless set), so that what else the machine does weighs on all of them alike;
each figure is the median of its runs. Warm, one walk of the floor fills the
caches first; COLD=1 drops the kernel's caches before every run (root only).
Each walker's time is shown as a ratio to the single-threaded floor, with its
processor time (user + system, from its rusage), the reads of the tree's disk
it caused (from /proc/diskstats) and its peak resident memory.

With WIDE_TREE (BIG=1) the tree off and --threads 0 also walk four sibling
folders of 900,000 files each, once, to compare their peak memory.

A walker that fails ends the script with status 1; a target missed is printed
and leaves the status 0.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

BARE_THREADS = int(os.environ.get("BARE_THREADS", "8"))
MIB = 1 << 20


def unescape(field):
    """A path of /proc/self/mountinfo, whose spaces and the like are octal escapes."""
    return field.encode().decode("unicode_escape").encode("latin-1").decode(errors="replace")


def diskstats():
    """The reads completed of every block device, by (major, minor)."""
    reads = {}
    with open("/proc/diskstats") as stats:
        for line in stats:
            fields = line.split()
            reads[(int(fields[0]), int(fields[1]))] = int(fields[3])
    return reads


def disk_of(path):
    """The (major, minor) of the block device holding path, None where there is
    none (tmpfs) or it cannot be found."""
    known = diskstats()
    device = os.stat(path).st_dev
    key = (os.major(device), os.minor(device))
    if key in known:
        return key
    # Some filesystems (btrfs) give their files a device of their own: take
    # the mount's source instead.
    real = os.path.realpath(path)
    source, longest = None, -1
    with open("/proc/self/mountinfo") as mounts:
        for line in mounts:
            fields = line.split()
            point = unescape(fields[4])
            inside = real == point or real.startswith(point.rstrip("/") + "/")
            if inside and len(point) > longest:
                longest = len(point)
                source = unescape(fields[fields.index("-") + 2])
    if source and source.startswith("/dev/"):
        try:
            device = os.stat(source).st_rdev
        except OSError:
            return None
        key = (os.major(device), os.minor(device))
        if key in known:
            return key
    return None


def drop_caches():
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as control:
        control.write("3\n")


class Walker:
    def __init__(self, key, title, command, own_time=True):
        self.key, self.title, self.command = key, title, command
        # Whether the walker prints its own time (and figures) as a JSON line;
        # else its time is that of the whole process.
        self.own_time = own_time
        self.runs = []

    def run(self, runmeasured, disk):
        """Runs the walker once through runmeasured, which tells its processor
        time and peak memory; returns and keeps the figures of the run."""
        before = diskstats().get(disk, 0) if disk else 0
        start = time.monotonic()
        done = subprocess.run([runmeasured] + self.command, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, check=False)
        seconds = time.monotonic() - start
        after = diskstats().get(disk, 0) if disk else 0
        lines = done.stdout.decode(errors="replace").strip().splitlines()
        if done.returncode != 0 or len(lines) < (2 if self.own_time else 1):
            sys.exit(f"{' '.join(self.command)} failed with status {done.returncode}")
        measured = json.loads(lines[-1])
        line = json.loads(lines[-2]) if self.own_time else {"seconds": seconds}
        line["cpu"] = measured["cpu_seconds"]
        line["rss"] = measured["peak_rss_bytes"]
        line["reads"] = after - before if disk else None
        self.runs.append(line)
        return line

    def median(self, key):
        values = [run[key] for run in self.runs if run.get(key) is not None]
        return statistics.median(values) if values else None


def main():
    build, tree = sys.argv[1], sys.argv[2]
    wide = sys.argv[3] if len(sys.argv) > 3 else None
    rounds = int(os.environ.get("RUNS", "3"))
    cold = os.environ.get("COLD", "0") == "1"
    mode = "cold" if cold else "warm"
    floorwalk, scanbench = f"{build}/floorwalk", f"{build}/scanbench"
    runmeasured = f"{build}/runmeasured"

    walkers = [
        Walker("floor", "the single-threaded floor", [floorwalk, tree]),
        Walker("bare", f"a bare walk on {BARE_THREADS} threads, no order",
               [floorwalk, "--threads", str(BARE_THREADS), tree]),
        Walker("off", "scanbench, tree off", [scanbench, tree]),
        Walker("tree", "scanbench --tree", [scanbench, "--tree", tree]),
        Walker("single", "scanbench --threads 0", [scanbench, "--threads", "0", tree]),
        Walker("singletree", "scanbench --threads 0 --tree",
               [scanbench, "--threads", "0", "--tree", tree]),
        Walker("quiet", "scanbench --no-interrupt", [scanbench, "--no-interrupt", tree]),
        Walker("du", "du -sx", ["du", "-sx", tree], own_time=False),
    ]
    # Other disk-usage tools take part where they are installed.
    if shutil.which("ncdu"):
        walkers.append(Walker("ncdu", "ncdu -x", ["ncdu", "-x", "-o", "/dev/null", tree],
                              own_time=False))
    if shutil.which("gdu"):
        walkers.append(Walker("gdu", "gdu", ["gdu", "-n", "-p", "-x", tree], own_time=False))
    by = {walker.key: walker for walker in walkers}

    disk = disk_of(tree)
    with open("/proc/loadavg") as load:
        load_before = " ".join(load.read().split()[:3])
    print(f"Walks of {tree}, {mode}, {rounds} interleaved rounds, medians "
          f"(load average {load_before} before):")
    if not cold:
        by["floor"].run(runmeasured, disk)
    for number in range(rounds):
        for walker in walkers:
            if cold:
                drop_caches()
            line = walker.run(runmeasured, disk)
            print(f"  round {number + 1}, {walker.title}: {line['seconds']:.3f} s", flush=True)

    # A stop a third of the way into a walk with the tree on.
    stop_after = by["tree"].median("seconds") / 3
    if cold:
        drop_caches()
    stop = Walker("stop", "stop", [scanbench, "--tree", "--stop-after", f"{stop_after:.3f}", tree])
    stop.run(runmeasured, disk)

    big = big_single = None
    if wide:
        # Warm, the wide tree is walked once first: it may have left the
        # caches while the other was walked.
        big = Walker("big", "wide, tree off", [scanbench, wide])
        big_single = Walker("bigsingle", "wide, --threads 0", [scanbench, "--threads", "0", wide])
        if cold:
            drop_caches()
        else:
            Walker("warm", "", [floorwalk, wide]).run(runmeasured, disk)
        big.run(runmeasured, disk)
        if cold:
            drop_caches()
        big_single.run(runmeasured, disk)

    with open("/proc/loadavg") as load:
        load_after = " ".join(load.read().split()[:3])
    report(by, stop, big, big_single, cold, disk, load_after)


def report(by, stop, big, big_single, cold, disk, load_after):
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)
        return "" if ok else "   <-- missed"

    figures = ("entries", "total_bytes", "unused_bytes", "unreadable_dirs")
    single = by["single"].runs[0]
    for key in ("off", "tree", "quiet", "single", "singletree"):
        for run in by[key].runs:
            for figure in figures:
                if run[figure] != single[figure]:
                    failures.append(f"{by[key].title}: {figure} {run[figure]} differs from "
                                    f"--threads 0's {single[figure]}")
    for key in ("floor", "bare"):
        for run in by[key].runs:
            if run["entries"] != single["entries"]:
                failures.append(f"{by[key].title} counted {run['entries']:,} entries")
    order = by["singletree"].runs[0]["node_order"]
    for key in ("tree", "singletree"):
        if any(run["node_order"] != order for run in by[key].runs):
            failures.append(f"{by[key].title}: the tree's nodes differ from those of --threads 0, "
                            "or their order")

    entries = single["entries"]
    floor = by["floor"].median("seconds")
    bare_cpu = by["bare"].median("cpu")
    targets = {"off": 0.40 if cold else 0.62, "tree": 0.45 if cold else 0.68}
    threads = by["off"].runs[0].get("threads")
    print()
    print(f"{entries:,} entries, {threads} worker threads, {'cold' if cold else 'warm'} caches; "
          f"load average {load_after} after")
    if disk is None:
        print("the tree is on no block device found in /proc/diskstats (tmpfs?): disk reads n/a")
    print()
    print("| walker | seconds | / floor | target | processor s | µs / entry | disk reads | peak RSS MiB |")
    print("| --- | --- | --- | --- | --- | --- | --- | --- |")
    for walker in by.values():
        seconds, cpu, reads = walker.median("seconds"), walker.median("cpu"), walker.median("reads")
        ratio = seconds / floor
        target = ""
        if walker.key in targets:
            limit = targets[walker.key]
            target = f"<= {limit:.2f}{check(ratio <= limit, f'{walker.title} / floor')}"
        print(f"| {walker.title} | {seconds:.3f} | {ratio:.3f} | {target} | {cpu:.2f} | "
              f"{cpu / entries * 1e6:.2f} | {'n/a' if reads is None else f'{reads:,.0f}'} | "
              f"{walker.median('rss') / MIB:.1f} |")
    print()
    for key in ("off", "tree"):
        ratio = by[key].median("cpu") / bare_cpu
        verdict = f"   (target <= 1.15){check(ratio <= 1.15, 'processor time, tree off')}" \
            if key == "off" else ""
        print(f"processor time per entry, {by[key].title}: {ratio:.2f} x the bare walk's{verdict}")
    off = by["off"].runs
    if "walk_thread_cpu_seconds" in off[0]:
        print(f"  of it on the walk's thread, tree off: "
              f"{statistics.median(run['walk_thread_cpu_seconds'] for run in off):.2f} s")
    if "waits" in off[0]:
        print(f"directories waited for:     {off[0]['waits']:,} of {off[0]['directories']:,}")
    if "most_bytes_ahead" in off[0]:
        print(f"read ahead at most:         {max(run['most_bytes_ahead'] for run in off) / MIB:.1f} "
              f"MiB, {max(run.get('most_descriptors', 0) for run in off)} descriptors")

    def worst_gap(walker):
        return max(walker.runs, key=lambda run: run.get("max_event_gap_ms", 0))

    worst = max((worst_gap(by["off"]), worst_gap(by["tree"])), key=lambda run: run["max_event_gap_ms"])
    gap = worst["max_event_gap_ms"]
    print(f"longest event-loop gap:     {gap:.1f} ms   (target <= 20, tree off and on)"
          + check(gap <= 20, "event-loop gap"))
    if worst.get("host_steal_ms", 0) > 0:
        print(f"  the host held this machine's processors {worst['host_steal_ms']:.0f} ms during that run")
    quiet_gap = worst_gap(by["quiet"])["max_event_gap_ms"]
    print(f"  Interruptible Search off: {quiet_gap:.1f} ms   (target <= 50)"
          + check(quiet_gap <= 50, "event-loop gap, not interruptible"))
    stopped = stop.runs[0]
    if "stop_ms" in stopped:
        print(f"stop answered in:           {stopped['stop_ms']:.1f} ms   (target <= 50)"
              + check(stopped["stop_ms"] <= 50, "stop"))
    else:
        failures.append("the stop came after the walk had ended")
    for key, base in (("off", "single"), ("tree", "singletree")):
        rss, rss0 = by[key].median("rss"), by[base].median("rss")
        print(f"peak RSS, {by[key].title}: {rss / MIB:.1f} MiB ({rss / rss0:.2f} x --threads 0)"
              + check(rss <= 1.1 * rss0, f"peak RSS, {by[key].title}"))
    per_node = [statistics.median(run["tree_bytes_per_node"] for run in by[key].runs)
                for key in ("tree", "singletree")]
    print(f"tree bytes per node:        {per_node[0]:.1f} ({per_node[0] / per_node[1]:.2f} x --threads 0)"
          + check(per_node[0] <= 1.1 * per_node[1], "tree bytes per node"))
    if big:
        wide, wide0 = big.runs[0], big_single.runs[0]
        print(f"four folders of 900,000 files, {wide['entries']:,} entries, tree off: "
              f"{wide['seconds']:.3f} s, peak RSS {wide['rss'] / MIB:.1f} MiB; --threads 0: "
              f"{wide0['seconds']:.3f} s, {wide0['rss'] / MIB:.1f} MiB; "
              f"{(wide['rss'] - wide0['rss']) / MIB:+.1f} MiB   (target <= +40)"
              + check(wide["rss"] - wide0["rss"] <= 40 * MIB, "peak RSS of the wide folders"))
        for figure in figures:
            if wide[figure] != wide0[figure]:
                failures.append(f"wide folders: {figure} differs from --threads 0's")
    print()
    if failures:
        print("Missed: " + "; ".join(failures))
    else:
        print("Every figure and node order equal to --threads 0's; every target met.")


if __name__ == "__main__":
    main()
