#!/usr/bin/env bash
# Installs what is missing, builds and starts the program from its program
# folder. Usage: scripts/run.sh [--port PORT] [--model kiro-a|kiro-i|kiro-g]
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
bash scripts/install-deps.sh
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" -j"$(nproc)"
cd "$BUILD/bin"
exec ./kiro
