#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test, then builds the fuzz targets
# and runs each for FUZZ_SECONDS (default 10).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD=${BUILD_DIR:-build-test}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIRO_SANITIZE=ON
cmake --build "$BUILD" -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=0
export QT_QPA_PLATFORM=offscreen
# The tests labelled "waits" (fault matrix, interrupted sessions) mostly
# wait for time-outs of the simulated line: they run eight at a time.
(cd "$BUILD" && ctest -j"$(nproc)" -LE waits --output-on-failure --timeout 600 \
   && ctest -j8 -L waits --output-on-failure --timeout 600)
# The fuzz targets (clang, only the core library): each runs FUZZ_SECONDS.
bash scripts/fuzz.sh "${FUZZ_SECONDS:-10}"
