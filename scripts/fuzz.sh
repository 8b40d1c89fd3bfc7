#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each for a bounded time.
# Usage: scripts/fuzz.sh [seconds per target]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET="${1:-20}"
cmake --preset fuzz >/dev/null
list=build/fuzz/fuzz-targets.txt
if [[ ! -s $list ]]; then
    echo "fuzz: no targets"
    exit 0
fi
targets=$(cut -d= -f1 "$list" | sort -u)
cmake --build --preset fuzz -j "${JOBS:-$(nproc)}" --target $targets
while IFS='=' read -r name corpus; do
    [[ -n $name ]] || continue
    work=$(mktemp -d)
    cp -r "$corpus"/. "$work"/ 2>/dev/null || true
    echo "fuzz: $name for ${SECONDS_PER_TARGET}s"
    build/fuzz/bin/"$name" -max_total_time="$SECONDS_PER_TARGET" -max_len=65536 "$work" >"$work.log" 2>&1 \
        || { tail -50 "$work.log"; echo "fuzz: $name failed"; exit 1; }
    rm -rf "$work" "$work.log"
done < <(sort -u "$list")
echo "fuzz: all targets ran clean"
