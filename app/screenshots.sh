#!/usr/bin/env bash
# Renders each tab of the real Vastrel window after a run on a small sample
# disk, and its File Info window, to build/screenshots/*.png:
# bash app/screenshots.sh BUILD_DIR
set -euo pipefail

build=${1:-build}
out="$build/screenshots"
tool="$build/vastrel_screenshots"
if [ ! -x "$tool" ]; then
    echo "screenshots.sh: $tool is not built yet; run 'make build' first." >&2
    exit 1
fi
mkdir -p "$out"

# A virtual X display gives the window real fonts, frames and styles; without
# xvfb-run the offscreen platform draws the same window.
if command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "$tool" "$out"
else
    QT_QPA_PLATFORM=offscreen "$tool" "$out"
fi
echo "Screenshots are in $out/"
