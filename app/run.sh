#!/usr/bin/env bash
# Starts Vastrel: bash app/run.sh PATH_TO_PROGRAM
set -euo pipefail

program=${1:-build/vastrel}
if [ ! -x "$program" ]; then
    echo "run.sh: $program is not built yet; run 'make build' first." >&2
    exit 1
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    cat >&2 <<MSG
run.sh: there is no display to show the Vastrel window on (neither DISPLAY nor
WAYLAND_DISPLAY is set). Vastrel is a desktop program:
  - start it from a graphical session, or
  - run it in a virtual display:  xvfb-run -a $program
    (that display is invisible; 'make screenshots' renders the window to PNG
    files under build/screenshots/ instead).
MSG
    exit 2
fi

exec "$program"
