#!/usr/bin/env bash
# Soak: one console on its simulator with four card windows open, resident memory and
# CPU sampled at a fixed interval.  Run by hand, never in CI.
# Usage: bench/soak/soak.sh rt61|rt63 [minutes, default 60] [build folder, default build]
# SOAK_INTERVAL (seconds, default 60) sets the sampling period.
set -euo pipefail
TOP=$(cd "$(dirname "$0")/../.." && pwd)
which=${1:?rt61 or rt63}
minutes=${2:-60}
build=${3:-$TOP/build}
interval=${SOAK_INTERVAL:-60}
case $which in
  rt61) program=Rt61P; library=RT61DLL.so; ini=RT61SIM.INI; positions=Rt61Last.pos ;;
  rt63) program=Rt60P; library=RT63DLL.so; ini=RT63SIM.INI; positions=Rt63Last.pos ;;
  *) echo "rt61 or rt63" >&2; exit 2 ;;
esac
for f in "$program" "$library"; do
  [[ -f $build/bin/$f ]] || { echo "missing $build/bin/$f: build $program and its simulator first" >&2; exit 2; }
done

folder=$(mktemp -d /tmp/soak-$which-XXXXXX)
mkdir -p "$folder/SYSTEM/ERLOGS" "$folder/run"
chmod 700 "$folder/run"
cp "$build/bin/$program" "$build/bin/$library" "$folder/"
printf '[Simulator]\r\nCards=4\r\n' > "$folder/$ini"
{
  printf '[Position Area Main]\r\nLeft=100\r\nTop=100\r\n'
  for i in 0 1 2 3; do
    printf '[Card Position Area CardNum_%d]\r\nCard %d_left=%d\r\nCard %d_top=%d\r\nCard %d_WasVisible=YES\r\n' \
      $i $((i + 1)) $((200 + 40 * i)) $((i + 1)) $((200 + 40 * i)) $((i + 1))
  done
} > "$folder/$positions"

cd "$folder"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} SUITE_AUTO_DIALOGS=1 XDG_RUNTIME_DIR="$folder/run" \
  "./$program" 2>"$folder/stderr.txt" &
pid=$!
trap 'kill -TERM $pid 2>/dev/null || true' EXIT
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$pid/status"; }

sleep 10  # start-up and the first refreshes are not the steady state
csv="$folder/soak.csv"
echo "minute,rss_kb,cpu_percent" > "$csv"
samples=$(( minutes * 60 / interval ))
last=$(cpu_ticks)
first_rss=$(rss_kb)
printf '%8s %10s %6s\n' elapsed rss_kb cpu%
printf '%8s %10s %6s\n' 0s "$first_rss" -
for (( n = 1; n <= samples; n++ )); do
  sleep "$interval"
  kill -0 $pid 2>/dev/null || { echo "the console ended during the soak" >&2; exit 1; }
  now=$(cpu_ticks); rss=$(rss_kb)
  cpu=$(awk -v d=$(( now - last )) -v t="$ticks" -v s="$interval" 'BEGIN {printf "%.1f", 100 * d / t / s}')
  last=$now
  echo "$(( n * interval / 60 )),$rss,$cpu" >> "$csv"
  printf '%8s %10s %6s\n' "$(( n * interval ))s" "$rss" "$cpu"
done
kill -TERM $pid; wait $pid || true
trap - EXIT
awk -F, -v first="$first_rss" 'NR > 1 {n++; c += $3; last = $2; if ($2 > max) max = $2}
  END {printf "growth %d kB (first %d, last %d, peak %d), mean CPU %.1f%% over %d samples\n",
       last - first, first, last, max, c / n, n}' "$csv"
echo "samples: $csv"
