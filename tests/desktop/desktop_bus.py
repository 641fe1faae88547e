"""What the desktop tests that drive the window through the accessibility
bus share: waiting, finding objects, pressing keys, giving the window the
keyboard focus, and the list of failed checks."""

import ctypes
import os
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

failures = []
# A program built with a sanitizer answers several times slower: `make
# test-tsan` and `make test-asan` set VASTREL_WAIT_FACTOR, which stretches
# every wait here, and the time the bus gives the program to answer a call
# (by default 0.8 s, and 15 s while it starts), so that slowness is not
# taken for a fault.
WAIT_FACTOR = float(os.environ.get("VASTREL_WAIT_FACTOR", "1"))
pyatspi.setTimeout(int(800 * WAIT_FACTOR), int(15000 * WAIT_FACTOR))


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)
    return condition


def wait_for(find, what, seconds=30):
    """What find() returns once it is true, polled until the time is up."""
    end = time.monotonic() + seconds * WAIT_FACTOR
    while True:
        try:
            found = find()
        except Exception:  # the bus may not answer while the window is busy
            found = None
        if found or time.monotonic() > end:
            break
        time.sleep(0.2)
    if not found:
        print("FAIL: timed out waiting for", what, file=sys.stderr)
        sys.exit(1)
    return found


def children(node):
    return [c for c in (node.getChildAtIndex(i) for i in range(node.childCount)) if c is not None]


def descendants(node):
    for child in children(node):
        yield child
        yield from descendants(child)


def named(node, role, name):
    return next((a for a in descendants(node) if a.getRoleName() == role and a.name == name), None)


def states(node):
    return {pyatspi.stateToString(s) for s in node.getState().getStates()}


def text(node):
    return node.queryText().getText(0, -1)


def do(node, action):
    actions = node.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    if check(action in names, "%r offers %r (it offers %r)" % (node.name, action, names)):
        actions.doAction(names.index(action))


def activate_window():
    """Gives the window the keyboard focus, as a window manager does when it is
    clicked (the virtual display has no window manager)."""
    def shown_window():
        listing = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True,
                                 text=True).stdout
        return next((w for w in re.findall(r'(0x[0-9a-f]+) "Vastrel"', listing)
                     if "IsViewable" in subprocess.run(["xwininfo", "-id", w],
                                                       capture_output=True, text=True).stdout),
                    None)
    window = wait_for(shown_window, "the window on the display")
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    display = x11.XOpenDisplay(None)
    if not check(display, "a connection to the display"):
        sys.exit(1)
    x11.XSetInputFocus(ctypes.c_void_p(display), ctypes.c_ulong(int(window, 16)), 1, 0)
    x11.XCloseDisplay(ctypes.c_void_p(display))


TAB = 0xff09  # key symbols
RIGHT = 0xff53
LEFT = 0xff51
ALT = 1 << 3  # the modifier mask of Alt (Mod1)


def press(keys):
    """Presses the keys in turn (a key symbol, or a modifier and a letter) and
    returns the last thing a screen reader was told has the focus (what it
    speaks)."""
    told = []

    def heard(event):
        if event.type.startswith("focus") or event.detail1 == 1:
            told.append(event.source)

    pyatspi.Registry.registerEventListener(heard, "object:state-changed:focused", "focus:")
    for key in keys:
        if isinstance(key, tuple):  # a modifier held down for a letter
            modifiers, letter = key
            pyatspi.Registry.generateKeyboardEvent(modifiers, None, pyatspi.KEY_LOCKMODIFIERS)
            pyatspi.Registry.generateKeyboardEvent(ord(letter), None, pyatspi.KEY_SYM)
            pyatspi.Registry.generateKeyboardEvent(modifiers, None, pyatspi.KEY_UNLOCKMODIFIERS)
        else:
            pyatspi.Registry.generateKeyboardEvent(key, None, pyatspi.KEY_SYM)
        loop = GLib.MainLoop()
        GLib.timeout_add(int(700 * WAIT_FACTOR), loop.quit)
        loop.run()
    pyatspi.Registry.deregisterEventListener(heard, "object:state-changed:focused", "focus:")
    return told[-1] if told else None


def listen(found, seconds):
    """Runs the event loop for `seconds` (stretched by the wait factor) so
    that events reach the listeners; returns `found`."""
    loop = GLib.MainLoop()
    GLib.timeout_add(int(seconds * 1000 * WAIT_FACTOR), loop.quit)
    loop.run()
    return found


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    return next((a for a in children(desktop) if a.name == "Vastrel"), None)


