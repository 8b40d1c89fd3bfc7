#!/usr/bin/env bash
# Sets up the machine, builds the kit and runs every test.
# Usage: scripts/test.sh [--build | --tests]   (default: both; CI runs the two halves apart, with
# clang-tidy started between them)
set -euo pipefail
cd "$(dirname "$0")/.."
part="${1:-all}"
case "$part" in
    all | --build | --tests) ;;
    *)
        echo "usage: $0 [--build | --tests]" >&2
        exit 2
        ;;
esac
JOBS="${JOBS:-$(nproc)}"
if [[ $part != --tests ]]; then
    bash scripts/setup.sh
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$JOBS"
fi
if [[ $part != --build ]]; then
    ctest --preset release -j "$JOBS"
fi
