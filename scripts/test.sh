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
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIRO_SANITIZE=ON
cmake --build "$BUILD" -j"$(nproc)"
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
# wait for time-outs of the simulated line: they run eight at a time.
(cd "$BUILD" && ctest -j"$(nproc)" -LE waits --output-on-failure --timeout 600 \
   && ctest -j8 -L waits --output-on-failure --timeout 600)
# The Debian package: built from a Release tree of its own, checked with
# lintian, unpacked and run (PACKAGE=0 skips it).
[ "${PACKAGE:-1}" = 0 ] || bash "$ROOT/scripts/package.sh"
# The fuzz targets (clang, only the core library): each runs FUZZ_SECONDS.
bash "$ROOT/scripts/fuzz.sh" "${FUZZ_SECONDS:-10}"
