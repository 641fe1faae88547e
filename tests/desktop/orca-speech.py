"""What the Orca screen reader speaks, read from its own debug log, as a
blind user works the window by keyboard alone: a walk's start and its end
with the status and the figures, a tree folder closed and opened, a result
box's whole figure, and the comparison table as a table whose cells are read
with their column captions. Every step prints what Orca said.
    python3 orca-speech.py MOUNT_POINT ORCA_LOG
Run by screen-reader.sh, with Orca and the program started on the bus."""

import re
import sys
import time

from desktop_bus import (ALT, LEFT, RIGHT, TAB, WAIT_FACTOR, activate_window, application, check,
                         children, do, failures, named, press, states, text, wait_for)

MOUNT_POINT, ORCA_LOG = sys.argv[1:3]
# Orca logs each utterance as `SPEECH OUTPUT: 'text'` and then the voice.
UTTERANCE = re.compile(r"SPEECH OUTPUT: '(.*)' ?\{")


class Speech:
    """What Orca has said since the last step."""

    def __init__(self):
        self.offset = 0
        self.said = []

    def take(self):
        with open(ORCA_LOG, "rb") as log:
            log.seek(self.offset)
            data = log.read()
        # Only whole lines: Orca may be writing the last one.
        end = data.rfind(b"\n") + 1
        self.offset += end
        for line in data[:end].decode("utf-8", "replace").splitlines():
            found = UTTERANCE.search(line)
            if found:
                self.said.append(found.group(1))
        return self.said

    def step(self, what, keys, expected, seconds=60):
        """Presses `keys` and waits until Orca has said every text of
        `expected` (each a function of one utterance) since the step began;
        prints what it said. Orca answers late on a busy machine: each
        utterance is waited for, not a fixed time."""
        self.take()
        self.said = []
        press(keys)
        end = time.monotonic() + seconds * WAIT_FACTOR
        missing = list(expected)
        while True:
            said = self.take()
            missing = [e for e in expected if not any(e(s) for s in said)]
            if not missing or time.monotonic() > end:
                break
            time.sleep(0.2)
        print("%s: Orca said %s" % (what, " | ".join(repr(s) for s in said)))
        check(not missing, "%s: Orca did not say what was expected (it said %r)" % (what, said))
        return said


def says(expected):
    """An utterance of exactly `expected`, to which Orca may add a full stop."""
    return lambda said: said in (expected, expected + ".")


def starts(expected):
    return lambda said: said.startswith(expected)


speech = Speech()
wait_for(lambda: "Screen reader on." in speech.take(), "Orca to start", seconds=60)
app = wait_for(application, "the program on the accessibility bus")
drives = wait_for(lambda: named(app, "list", "Please select the drive to examine"), "the drive list")
drive = wait_for(
    lambda: next((d for d in children(drives) if MOUNT_POINT in d.name), None),
    "the image's drive in the list",
)
do(drive, "Toggle")
wait_for(lambda: "selected" in states(drive), "the image's drive to be selected")
capacity = named(app, "text", "Total Disk Space")
wait_for(lambda: text(capacity).endswith(" MB"), "the drive's capacity")
activate_window()
wait_for(lambda: "active" in states(children(app)[0]), "the window to be active")

# Alt+A starts the walk: Orca speaks its start, and its end with the status
# and the figures, wherever the focus is.
files = named(app, "text", "Number of files")
used = named(app, "text", "Space used")
speech.step("Alt+A (Analyze)", [(ALT, "a")], [says("Reading file information...")])
wait_for(lambda: text(files) == "8", "the walk to end with 8 entries", seconds=120)
ready = "Ready. 8 files, %s used" % text(used)
end = time.monotonic() + 60 * WAIT_FACTOR
while not any(says(ready)(s) for s in speech.take()) and time.monotonic() < end:
    time.sleep(0.2)
print("The walk's end: Orca said %s" % " | ".join(repr(s) for s in speech.said))
check(any(says(ready)(s) for s in speech.said), "Orca spoke the walk's end %r" % ready)

# Alt+L puts the cursor in the tree; Left closes the folder it is on and
# Right opens it again, and Orca says so: the change alone, not the row.
tree = named(app, "tree", "Directory Tree (file size/bytes wasted)")
speech.step("Alt+L (Drive Listing)", [(ALT, "l")], [starts("Directory Tree")])
row = wait_for(lambda: next((c for c in children(tree) if "focused" in states(c)), None),
               "a row of the tree with the cursor")
if "expanded" in states(row):
    speech.step("Left on %r" % row.name, [LEFT], [says("collapsed")])
    speech.step("Right on %r" % row.name, [RIGHT], [says("expanded")])
else:
    speech.step("Right on %r" % row.name, [RIGHT], [says("expanded")])
    speech.step("Left on %r" % row.name, [LEFT], [says("collapsed")])

# Alt+D and Tab reach the capacity box, which Orca reads whole, and on to the
# comparison table: a table, its row read cell by cell with the captions.
speech.step("Alt+D (Drive Info)", [(ALT, "d")], [starts(drive.name)])
speech.step("Tab to Total Disk Space", [TAB],
            [says("Total Disk Space: text"), says(text(capacity) + " selected")])
speech.step("Tab, Tab, Tab to the table", [TAB, TAB, TAB],
            [starts("Approximate Unused Cluster Space"), says("table with 6 rows 4 columns"),
             starts("Cluster Size, "), starts("Equivalent Drives, "),
             lambda s: re.fullmatch(r"Unused Space, [0-9.,]+ MB\.?", s) is not None,
             starts("% of Used, ")])

if failures:
    sys.exit(1)
print("Orca speaks the walk, the tree's folders, the boxes and the table")
