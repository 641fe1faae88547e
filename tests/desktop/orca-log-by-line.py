"""Starts Orca with its debug log written a line at a time. Orca writes the
log through an ordinary buffered file, which reaches the disk in blocks of
several kilobytes, many seconds after the words in them were spoken; a test
reading the log would wait for each block.
    python3 orca-log-by-line.py ORCA_PROGRAM LOG_FILE"""

import builtins
import runpy
import sys

PROGRAM, LOG = sys.argv[1:3]
buffered_open = builtins.open


def open_log_by_line(file, mode="r", *args, **kwargs):
    if file == LOG and "w" in mode:
        return buffered_open(file, mode, 1)  # flushed at every line's end
    return buffered_open(file, mode, *args, **kwargs)


builtins.open = open_log_by_line
sys.argv = [PROGRAM, "--debug-file=" + LOG]
runpy.run_path(PROGRAM, run_name="__main__")
