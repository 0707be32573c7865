#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test, then builds the fuzz targets
# and runs each for FUZZ_SECONDS (default 10).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD=${BUILD_DIR:-build-test}
# A compiler cache, where one is installed, shortens repeated builds.
if [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ] && command -v ccache >/dev/null 2>&1; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
# After each phase: the wall time so far and the CPU time (user, system) of
# every finished step so far.
# (times prints the script's own line, then its finished steps' line.)
phase() { echo "test.sh: $1 done after ${SECONDS} s; CPU so far (user, system):" >&2; times >&2; }
phase "installing"
# The test build: shared libraries (the ~100 sanitized programs link fast and
# small), the Qt headers of the tests precompiled, no bench programs (no test
# runs them), line tables only as debug information (enough for the
# sanitizers' reports to name file and line).
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIRO_SANITIZE=ON \
  -DKIRO_SHARED_LIBS=ON -DKIRO_TEST_PCH=ON -DKIRO_UNITY_BUILD=ON -DKIRO_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS_DEBUG=-g1
cmake --build "$BUILD" -j"$(nproc)"
phase "building"
export ASAN_OPTIONS=detect_leaks=0
export QT_QPA_PLATFORM=offscreen
# The archive tests run on SQLite and on a throwaway PostgreSQL server of
# their own (stopped and removed on exit).
ROOT=$(pwd)
if [ -z "${KIRO_TEST_POSTGRES_URL:-}" ]; then
  if PG_ENV=$(bash "$ROOT/scripts/pg-test-server.sh" start); then
    eval "$PG_ENV"
    trap 'bash "$ROOT/scripts/pg-test-server.sh" stop "$KIRO_TEST_POSTGRES_DIR"' EXIT
  else
    echo "test.sh: no PostgreSQL test server; the PostgreSQL archive tests skip" >&2
  fi
fi
# The tests labelled "waits" (fault matrix, interrupted sessions) mostly
# wait for time-outs of the simulated line: they run eight at a time, beside
# the other tests; their output follows at the end. The other tests, too,
# spend most of their time waiting on the simulated line or on kiro-cli and
# kiro-sim processes (tst_kiroa_transfer: 3 s of CPU in 84 s): they run four
# per core (TEST_JOBS to change). The longest of both kinds start first
# (their COST in tests/CMakeLists.txt).
WAITS_LOG=$(mktemp)
(cd "$BUILD" && ctest -j8 -L waits --output-on-failure --timeout 600 >"$WAITS_LOG" 2>&1) &
waits_pid=$!
others=0
(cd "$BUILD" && ctest -j"${TEST_JOBS:-$(( 4 * $(nproc) ))}" -LE waits --output-on-failure --timeout 600) || others=$?
phase "running the tests not labelled waits"
waits=0
wait "$waits_pid" || waits=$?
echo "--- tests labelled waits:"
cat "$WAITS_LOG"
rm -f "$WAITS_LOG"
phase "running the tests labelled waits"
[ "$others" -eq 0 ] && [ "$waits" -eq 0 ] || { echo "test.sh: tests failed" >&2; exit 1; }
# The Debian package: built from a Release tree of its own, checked with
# lintian, unpacked and run (PACKAGE=0 skips it).
[ "${PACKAGE:-1}" = 0 ] || bash "$ROOT/scripts/package.sh"
phase "building and checking the Debian package"
# The fuzz targets (clang, only the core library): each runs FUZZ_SECONDS.
bash "$ROOT/scripts/fuzz.sh" "${FUZZ_SECONDS:-10}"
phase "fuzzing"
