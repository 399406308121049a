#!/usr/bin/env bash
# Screenshots of every window and tab of the programs on a real X display with a window
# manager, at 96 and 120 dpi: desktop-tests/make-screenshots.sh <out-dir> [build dir]
set -euo pipefail
out=${1:?usage: make-screenshots.sh <out-dir> [build dir]}
top=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$top/build}
cmake --build "$build" --target desktop_screenshots Rt61P Rt60P Slotscan Logpane rt61dll rt63_simulator
for dpi in 96 120; do
  "$build/bin/desktop_screenshots" "$out" "$dpi"
done
