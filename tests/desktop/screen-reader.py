"""Drives the window through the accessibility bus alone, as a screen reader
does, and checks what the bus tells: the drive of the test's image, the
options, a walk, the comparison table, every row of the directory tree with
its level and state, the item it is told of when the keyboard enters the
drive list, the table or the tree, and the File Info window.
    python3 screen-reader.py MOUNT_POINT
Run by screen-reader.sh, with the program started on the bus."""

import os
import sys
import time

import pyatspi

from desktop_bus import (ALT, LEFT, RIGHT, TAB, activate_window, application, check, children,
                         descendants, do, failures, listen, named, press, states, text, wait_for)

MOUNT_POINT = sys.argv[1]

app = wait_for(application, "the program on the accessibility bus")
drives = wait_for(lambda: named(app, "list", "Please select the drive to examine"), "the drive list")

# The image's drive: its label as plain text, kept apart from the drive
# letter (its right-to-left override cannot reorder the rest).
drive = wait_for(
    lambda: next((d for d in children(drives) if MOUNT_POINT in d.name), None),
    "the image's drive in the list",
)
check(drive.name.startswith("\u2068T\u00e9st \u202elabel\u2069 ("), "drive name %r" % drive.name)
# Said once, whole: the name says where and what it is; no description repeats it.
check("(ext4)" in drive.name and not drive.description,
      "drive name %r, description %r" % (drive.name, drive.description))
do(drive, "Toggle")
wait_for(lambda: "selected" in states(drive), "the image's drive to be selected")
# The image's capacity in MB of 1,024,000 bytes, nearest (ties to even).
volume = os.statvfs(MOUNT_POINT)
total_mb, rest = divmod(volume.f_blocks * volume.f_frsize, 1024000)
total_mb += 2 * rest > 1024000 or (2 * rest == 1024000 and total_mb % 2 == 1)
capacity = "{:,} MB".format(total_mb)
wait_for(lambda: text(named(app, "text", "Total Disk Space")) == capacity, "its capacity " + capacity)

# The tree option switches auto-expand as a click does, also when a screen
# reader toggles it.
make_tree = named(app, "check box", "Create Directory Tree")
auto_expand = named(app, "check box", "Automatically Expand Disk Tree")
check("checked" in states(make_tree), "Create Directory Tree is on at start")
do(make_tree, "Toggle")
wait_for(lambda: "checked" not in states(make_tree), "Create Directory Tree to go off")
check("enabled" not in states(auto_expand), "auto-expand is disabled with the tree off")
do(make_tree, "Toggle")
wait_for(lambda: "checked" in states(make_tree), "Create Directory Tree to come on")
check("enabled" in states(auto_expand), "auto-expand is enabled with the tree on")
do(auto_expand, "Toggle")
wait_for(lambda: "checked" in states(auto_expand), "auto-expand to come on")

# The start and the end of the walk are notifications, which screen readers
# speak wherever the focus is: the end with the status and the figures.
notices = []


def noticed(event):
    if event.detail1 == 1 and event.source.getRoleName() == "notification":
        notices.append(event.source.name)


pyatspi.Registry.registerEventListener(noticed, "object:state-changed:showing")
do(named(app, "push button", "Analyze"), "Press")
files = named(app, "text", "Number of files")
used = named(app, "text", "Space used")
status = next(a for a in descendants(app) if a.getRoleName() == "label" and a.description == "Status")
wait_for(lambda: status.name == "Ready." and text(files) == "8", "the walk to end with 8 entries")
ready = "Ready. 8 files, %s used" % text(used)
wait_for(lambda: ready in listen(notices, 0.2), "the end of the walk announced")
pyatspi.Registry.deregisterEventListener(noticed, "object:state-changed:showing")
check(notices == ["Reading file information...", ready], "announcements %r" % notices)

# The comparison table: its four captions, the column header of each column,
# a figure in every cell, read with its caption; the drive's own cluster
# size (4 KB) and the others say which they are.
table = named(app, "table", "Approximate Unused Cluster Space")
captions = ["Cluster Size", "Equivalent Drives", "Unused Space", "% of Used"]
headers = [c.name for c in children(table) if c.getRoleName() == "table column header"]
check(headers == captions, "table captions %r" % headers)
grid = table.queryTable()
check([grid.getColumnHeader(i).name for i in range(4)] == captions, "the table's column headers")
cells = [c.name for c in children(table) if c.getRoleName() == "table cell"]
check(len(cells) == 24, "%d table cells" % len(cells))
rows = [cells[i:i + 4] for i in range(0, len(cells), 4)]
candidates = ["02 KB", "04 KB", "08 KB", "16 KB", "32 KB", "64 KB"]
check([r[0] for r in rows] ==
      ["Cluster Size, %s, %s" % (size, "The drive's own cluster size" if size == "04 KB"
                                  else "Not the drive's own cluster size") for size in candidates],
      "table rows %r" % [r[0] for r in rows])
# Each row's figures from the image's files: the drives of that cluster size
# (65,536 clusters each) its capacity makes, and the space the files leave
# unused in their last cluster, in MB and as a share of their bytes.
sizes = [os.lstat(os.path.join(top, name)).st_size
         for top, _, names in os.walk(MOUNT_POINT) for name in names]


def hundredths(numerator, denominator):
    """numerator / denominator rounded half up, with two decimals."""
    scaled = (200 * numerator + denominator) // (2 * denominator)
    return "{:,}.{:02d}".format(scaled // 100, scaled % 100)


figures = []
for cluster_kb in (2, 4, 8, 16, 32, 64):
    cluster = cluster_kb * 1024
    unused = sum(-size % cluster for size in sizes)
    drives_of_size = -(-total_mb // (cluster_kb * 64))
    figures.append([str(drives_of_size), hundredths(unused, 1024000) + " MB",
                    hundredths(100 * unused, sum(sizes)).replace(",", "") + " %"])
check([r[1:] for r in rows] == [["%s, %s" % (caption, figure) for caption, figure
                                 in zip(captions[1:], row)] for row in figures],
      "table figures %r, not %r" % (rows, figures))

# Every row of the tree, with its level and whether it opens; files with
# their size and the space their last 4 KB cluster leaves unused.
tree = named(app, "tree", "Directory Tree (file size/bytes wasted)")
shown = {(c.name, c.description, "expandable" in states(c), "expanded" in states(c))
         for c in children(tree)}
root = children(tree)[0]
check(root.name.endswith(":\\") and root.description == "Level 1", "root row %r" % root.name)
expected = {
    (root.name, "Level 1", True, True),
    ("docs", "Level 2", True, True),
    ("a.txt     (0.0K / 4.0K)", "Level 3", False, False),
    ("sub", "Level 3", True, True),
    ("b.bin     (4.9K / 3.1K)", "Level 4", False, False),
    ("photos", "Level 2", True, True),
    ("big.raw     (68.4K / 3.6K)", "Level 3", False, False),
    ("line\u240abreak.jpg     (0.0K / 0.0K)", "Level 3", False, False),
    ("\u2068\u05e2\u05d1\u05e8\u05d9\u05ea.png\u2069     (0.0K / 0.0K)", "Level 3", False, False),
}
check(shown == expected, "tree rows: missing %r, unexpected %r" % (expected - shown, shown - expected))

# Tabbing into the drive list, the table and the tree, a screen reader names
# the item the cursor is on, not only the list, the table or the tree: the
# item is told last. In the drive list the cursor is on the drive the screen
# reader chose.
activate_window()
wait_for(lambda: "active" in states(children(app)[0]), "the window to be active")
tabs = named(app, "page tab list", "Drive Info")
wait_for(lambda: "focused" in states(tabs), "the focus on the tabs, first of the window")
last = press([TAB])
check(last is not None and last.getRoleName() == "list item" and last.name == drive.name,
      "the chosen drive told on tabbing into the list (told: %r)" % (last and last.name))
last = press([TAB] * 4)  # the three figures, then the table
check(last is not None and last.getRoleName() == "table cell" and last.parent == table
      and last.name in [r[0] for r in rows],
      "the table's row told on tabbing into it (told: %r)" % (last and last.name))
last = press([TAB, TAB, TAB, RIGHT, TAB])  # Analyze, Exit, the tabs, Drive Listing, the tree
check(last is not None and last.getRoleName() == "table cell" and last.parent == tree
      and last.name == root.name,
      "the tree's row told on tabbing into it (told: %r)" % (last and last.name))

# Closing and opening the folder with the cursor (Left, Right) is told as a
# change of the row's expanded state, which screen readers speak.
expansions = []


def expanded(event):
    expansions.append((event.source.name, event.detail1))


pyatspi.Registry.registerEventListener(expanded, "object:state-changed:expanded")
press([LEFT, RIGHT])
pyatspi.Registry.deregisterEventListener(expanded, "object:state-changed:expanded")
check(expansions == [(root.name, 0), (root.name, 1)], "expanded state changes %r" % expansions)

# A tab's access key puts the focus on the tab's first control, from the tree
# as from a button.
last = press([(ALT, "d")])
check(last is not None and last.getRoleName() == "list item" and last.name == drive.name,
      "Alt+D told the drive list's drive (told: %r)" % (last and last.name))
last = press([TAB, TAB, TAB, TAB, TAB, TAB, (ALT, "l")])  # on to Exit, then Alt+L
check(last is not None and last.getRoleName() == "table cell" and last.parent == tree,
      "Alt+L from Exit told the tree's row (told: %r)" % (last and last.name))

# A row's "Press" opens File Info, whose boxes read as their labels.
big = next(c for c in children(tree) if c.name.startswith("big.raw"))
do(big, "Press")
info = wait_for(lambda: next((w for w in children(app) if w.name == "File Info"), None),
                "the File Info window")
check(text(named(info, "text", "Name")) == "big.raw", "File Info name")
check(text(named(info, "text", "Size")) == "70000 bytes", "File Info size")
check(text(named(info, "text", "Cluster space wasted")) == "3728 bytes", "File Info waste")

# A walk of a hundred thousand entries with auto-expand on, which scrolls the
# tree at every pass: what scrolling and arriving rows tell the bus stays
# under five events a second, and the end is told.
for folder in range(100):
    os.mkdir("%s/many%02d" % (MOUNT_POINT, folder))
    for entry in range(1000):
        os.close(os.open("%s/many%02d/f%03d" % (MOUNT_POINT, folder, entry),
                         os.O_CREAT | os.O_WRONLY, 0o644))
check("checked" in states(auto_expand), "auto-expand is on for the big walk")
flood = []


def counted(event):
    if event.type.startswith("object:state-changed:showing") and event.detail1 == 1 \
            and event.source.getRoleName() == "notification":
        notices.append(event.source.name)
        return
    role = event.source.getRoleName()
    if role == "scroll bar" or event.source == tree or \
            (role == "table cell" and event.source.parent == tree):
        flood.append(event.type)


notices.clear()
pyatspi.Registry.registerEventListener(counted, "object:")
started = time.monotonic()
do(named(app, "push button", "Analyze"), "Press")
wait_for(lambda: any(n.startswith("Ready. 100,108 files") for n in listen(notices, 0.2)),
         "the end of the big walk announced", seconds=300)
seconds = max(time.monotonic() - started, 1.0)
listen(notices, 2)  # what the end still sends
pyatspi.Registry.deregisterEventListener(counted, "object:")
rate = len(flood) / seconds
print("scrolling and rows told %d events in the %.1f s walk of 100,108 entries: %.1f a second"
      % (len(flood), seconds, rate))
check(rate < 5, "events from scrolling and rows: %.1f a second (%r)"
      % (rate, sorted(set(flood))))
check(tree.childCount == 100109, "every row told after the walk: %d" % tree.childCount)

if failures:
    sys.exit(1)
print("a screen reader is told every drive, option, figure and row checked")
