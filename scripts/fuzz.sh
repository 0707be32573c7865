#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer; only the core library, no windows, no tests)
# and runs each for a given time on a copy of its seed corpus.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     (default: 10 s, every target)
#
# Runs one target per core at a time (FUZZ_JOBS to change), then prints the
# executions per target. A crash stops the run with the target's
# report; the input is kept in $FUZZ_BUILD_DIR/fuzz/artifacts/ (add it as a
# regression row to the normal tests, then to fuzz/corpus/<target>/).
set -euo pipefail
cd "$(dirname "$0")/.."
DURATION=${1:-10}
[ $# -gt 0 ] && shift
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}

launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKIRO_SANITIZE=ON -DKIRO_FUZZ=ON -DKIRO_UNITY_BUILD=ON "${launcher[@]}" >/dev/null
cmake --build "$BUILD" -j"$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in fuzz/fuzz_*.cpp; do targets+=("$(basename "$t" .cpp)"); done
fi

mkdir -p "$BUILD/fuzz/artifacts"
export ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
# Each target runs FUZZ_JOBS at a time (default: one per core); the
# table follows in the order of the targets.
jobs=${FUZZ_JOBS:-$(nproc)}
run_target() {
  local t=$1 work seeds log maxlen
  work=$(mktemp -d)
  seeds="fuzz/corpus/${t#fuzz_}"
  [ -d "$seeds" ] && cp -r "$seeds/." "$work/"
  log="$BUILD/fuzz/$t.log"
  maxlen=4096                                       # a reply listing, a record, a text file
  [ "$t" = fuzz_config_json ] && maxlen=65536       # a whole configuration file
  if "$BUILD/fuzz/$t" -max_total_time="$DURATION" -print_final_stats=1 -max_len="$maxlen" -timeout=10 \
       -rss_limit_mb=2048 -artifact_prefix="$BUILD/fuzz/artifacts/$t-" "$work" >"$log" 2>&1; then
    echo ok >"$log.result"
  else
    echo "FAILED (see $log)" >"$log.result"
  fi
  rm -rf "$work"
}
pids=()
for t in "${targets[@]}"; do
  rm -f "$BUILD/fuzz/$t.log.result"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_target "$t" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || true; done

status=0
printf '%-26s %12s %10s  %s\n' target executions "exec/s" result
for t in "${targets[@]}"; do
  log="$BUILD/fuzz/$t.log"
  result=$(cat "$log.result" 2>/dev/null || echo "FAILED (no result)")
  rm -f "$log.result"
  [ "$result" = ok ] || status=1
  execs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log" | tail -1)
  rate=$(awk '/stat::average_exec_per_sec/ {print $2}' "$log" | tail -1)
  printf '%-26s %12s %10s  %s\n' "$t" "${execs:-?}" "${rate:-?}" "$result"
  [ "$result" = ok ] || grep -m 20 -E 'ERROR|runtime error|SUMMARY|==[0-9]+==' "$log" || true
done
exit $status
