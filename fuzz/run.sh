#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 5),
# JOBS targets at a time (default: the number of cores).  Corpora live in
# fuzz/corpus/<target>; new inputs found in a run stay in build-fuzz/corpus.
#   fuzz/run.sh 600                              # ten minutes each
#   TARGETS="fuzz_png fuzz_y4m" fuzz/run.sh 60   # some of them
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-5}
jobs=${JOBS:-$(nproc)}
build=${FUZZ_BUILD:-build-fuzz}
CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZC_BUILD_FUZZ=ON -DZC_WERROR=OFF \
  -DZC_SANITIZE=fuzzer-no-link,address,undefined -DZC_BUILD_TESTS=OFF -DZC_BUILD_BENCH=OFF \
  -DZC_BUILD_TOOLS=OFF -DZC_BUILD_GST=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
targets=${TARGETS:-$(cd "$build/fuzz" && ls fuzz_* | grep -v '\.')}
fail=0
run() {
  local t=$1
  mkdir -p "$build/corpus/$t" "fuzz/corpus/$t"
  if "$build/fuzz/$t" -max_total_time="$secs" -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 \
      -artifact_prefix="$build/crash-$t-" "$build/corpus/$t" "fuzz/corpus/$t" >"$build/$t.log" 2>&1; then
    echo "$t: $(grep -m1 'stat::number_of_executed_units' "$build/$t.log" | awk '{print $2}') executions, no fault"
  else
    echo "$t: FAULT (see $build/$t.log)"; tail -n 30 "$build/$t.log"; return 1
  fi
}
export -f run
export build secs
printf '%s\n' $targets | xargs -P "$jobs" -I{} bash -c 'run {}' || fail=1
exit $fail
