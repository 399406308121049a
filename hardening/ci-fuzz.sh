#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer + ASan + UBSan) in their own build folder
# and runs each on its committed corpus; any finding fails the script.
# Usage: hardening/ci-fuzz.sh [--build-only | --run-only] [seconds per target, default 30] [build folder]
# The targets run side by side, one per processor.
set -euo pipefail
TOP=$(cd "$(dirname "$0")/.." && pwd)
build=1 run=1
case "${1:-}" in
  --build-only) run=0; shift ;;
  --run-only) build=0; shift ;;
esac
SECONDS_EACH=${1:-30}
BUILD=${2:-$TOP/build-fuzz}
FUZZERS=(fuzz_ini fuzz_parse fuzz_prompt fuzz_rt61_files fuzz_rt63_files fuzz_simbus)

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"
if [ $build = 1 ]; then
  cmake -S "$TOP" -B "$BUILD" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DHARDENING_FUZZ=ON -DSUITE_DESKTOP_TIER=OFF -DSUITE_BENCHES=OFF >/dev/null
fi
# A program folder that is not in the tree yet has no fuzz target: skip it, say so.
present=()
for f in "${FUZZERS[@]}"; do
  if ninja -C "$BUILD" -t query "$f" >/dev/null 2>&1; then present+=("$f"); else echo "$f: not configured, skipped"; fi
done
FUZZERS=("${present[@]}")
[ $build = 1 ] && cmake --build "$BUILD" --target "${FUZZERS[@]}" --parallel "$(nproc)"
[ $run = 1 ] || exit 0

# Settings files are rewritten on every input: keep them in memory.
export TMPDIR=${TMPDIR_FUZZ:-/dev/shm}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fuzz() {  # one target on its corpus; new inputs go to a scratch folder, the corpus is only read
  local f=$1 work status=0
  work=$(mktemp -d)
  "$BUILD/bin/$f" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$BUILD/$f-" -print_final_stats=1 "$work" "$TOP/hardening/corpus/${f#fuzz_}" \
    >"$BUILD/$f.log" 2>&1 || status=$?
  rm -rf "$work"
  return $status
}
status=0
pids=() names=()
report() {  # waits for the oldest running target and reports it
  local f=${names[0]}
  if wait "${pids[0]}"; then
    grep -E "stat::number_of_executed_units" "$BUILD/$f.log" | sed "s/^/$f: /"
  else
    echo "FUZZ FINDING in $f (artifact and log in $BUILD):"
    tail -n 40 "$BUILD/$f.log"
    status=1
  fi
  pids=("${pids[@]:1}") names=("${names[@]:1}")
}
for f in "${FUZZERS[@]}"; do
  [ ${#pids[@]} -ge "$(nproc)" ] && report
  fuzz "$f" &
  pids+=($!) names+=("$f")
done
while [ ${#pids[@]} -gt 0 ]; do report; done
exit $status
