#!/usr/bin/env bash
# Screenshots of every window and tab of the programs on a real X display with a window
# manager, at 96 and 120 dpi: desktop-tests/make-screenshots.sh [out-dir] [build dir]
# Without an out-dir the consoles' shots go to rt61-console/docs and rt63-console/docs
# and the sniffer's and Logpane's to slotscan/docs and logpane/docs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-}
build=${2:-$top/build}
cmake --build "$build" --target desktop_screenshots Rt61P Rt60P Slotscan Logpane rt61dll rt63_simulator
shots=${out:-$(mktemp -d)}
for dpi in 96 120; do
  "$build/bin/desktop_screenshots" "$shots" "$dpi"
done
if [ -z "$out" ]; then
  mkdir -p "$top/rt61-console/docs" "$top/rt63-console/docs"
  cp "$shots"/Rt61P-*.png "$top/rt61-console/docs/"
  cp "$shots"/Rt60P-*.png "$top/rt63-console/docs/"
  mkdir -p "$top/slotscan/docs" "$top/logpane/docs"
  cp "$shots"/Slotscan-*.png "$top/slotscan/docs/"
  cp "$shots"/Logpane-*.png "$top/logpane/docs/"
  rm -rf "$shots"
fi
