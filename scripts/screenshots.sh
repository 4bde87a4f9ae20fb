#!/usr/bin/env bash
# Regenerates docs/screenshots/{main,settings,overview,link-lost}.png under a virtual X screen.
# Builds into build/ first unless $1 names a build folder that already holds the tool.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
if [ ! -x "$dir/tests/board_screenshots" ]; then
  bash scripts/build.sh "$dir" -DKANBAN_TESTS=ON
fi
out="${2:-docs/screenshots}"
mkdir -p "$out"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" "$dir/tests/board_screenshots" "$out" --check
ls -l "$out"/*.png
