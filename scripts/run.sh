#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds and starts the program from its program
# folder. With no port given it starts the simulated module kiro-sim on a
# pseudo-terminal and points the program at it; with no display it runs the
# same Load through kiro-cli instead.
#   scripts/run.sh [--port PORT] [--model kiro-a|kiro-i|kiro-g]
set -euo pipefail
cd "$(dirname "$0")/.."
PORT=""
MODEL="kiro-a"
while [ $# -gt 0 ]; do
  case "$1" in
    --port) PORT="$2"; shift 2 ;;
    --model) MODEL="$2"; shift 2 ;;
    *) echo "usage: $0 [--port PORT] [--model kiro-a|kiro-i|kiro-g]" >&2; exit 2 ;;
  esac
done
case "$MODEL" in kiro-a|kiro-i|kiro-g) ;; *) echo "unknown model: $MODEL" >&2; exit 2 ;; esac

bash scripts/install-deps.sh
BUILD=${BUILD_DIR:-build}
# Only what is run: the programs and the files beside them, each library in
# unity batches; no tests, no bench programs. A tree configured before
# keeps its own choices (a developer's tree with tests stays one).
if [ -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD" >/dev/null
else
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIRO_BUILD_TESTS=OFF \
    -DKIRO_BUILD_BENCH=OFF -DKIRO_UNITY_BUILD=ON >/dev/null
fi
HAVE_DISPLAY=0
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ "${QT_QPA_PLATFORM:-}" = "offscreen" ]; then
  HAVE_DISPLAY=1
fi
TARGETS=(kiro-cli kiro-sim kiro_layout)
[ "$HAVE_DISPLAY" = 1 ] && TARGETS+=(kiro kiro_manuals)
cmake --build "$BUILD" -j"$(nproc)" --target "${TARGETS[@]}"
cd "$BUILD/bin"

SIM_PID=""
cleanup() { [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null; true; }
trap cleanup EXIT

if [ -z "$PORT" ]; then
  # The simulated module keeps its memory between runs.
  STATE_DIR="${XDG_DATA_HOME:-$HOME/.local/share}/kiro"
  mkdir -p "$STATE_DIR"
  STATE="$STATE_DIR/sim-$MODEL.json"
  SIM_ARGS=(--model "$MODEL")
  [ -f "$STATE" ] && SIM_ARGS+=(--state "$STATE") || SIM_ARGS+=(--state "$STATE")
  exec 3< <(./kiro-sim "${SIM_ARGS[@]}")
  SIM_PID=$!
  read -r -t 10 PORT <&3 || { echo "kiro-sim did not start" >&2; exit 1; }
  echo "Simulated $MODEL module on $PORT"
fi

if [ "$HAVE_DISPLAY" = 0 ]; then
  echo "No display: running a Load through kiro-cli instead of the window."
  ./kiro-cli load --model "$MODEL" --port "$PORT"
  exit $?
fi
./kiro --port "$PORT" --model "$MODEL"
