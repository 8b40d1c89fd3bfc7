#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer in the asan-ubsan build (all code instrumented
# for coverage there) and runs each for a bounded time, then prints one line per target with its
# final coverage and executions.
# Every target registered with kit_add_fuzzer is run; there is no list to keep here.
# Usage: scripts/fuzz.sh [seconds per target]   (JOBS: build parallelism)
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET="${1:-20}"
cmake --preset asan-ubsan >/dev/null
list=build/asan-ubsan/fuzz-targets.txt
if [[ ! -s $list ]]; then
    echo "fuzz: no targets"
    exit 0
fi
mapfile -t targets < <(cut -d= -f1 "$list" | sort -u)
cmake --build --preset asan-ubsan -j "${JOBS:-$(nproc)}" --target "${targets[@]}"

# The last status line libFuzzer printed ("#N DONE cov: C ft: F corp: ..."), as
# "cov: C  ft: F  execs: N".
summary() {
    awk '/^#[0-9]+[ \t]+(DONE|pulse|NEW|REDUCE|INITED|RELOAD)/ { line = $0 }
         END {
             if (line == "") { print "no status line"; exit }
             n = split(line, f, /[ \t]+/)
             execs = substr(f[1], 2); cov = "?"; ft = "?"
             for (i = 2; i < n; ++i) { if (f[i] == "cov:") cov = f[i + 1]; if (f[i] == "ft:") ft = f[i + 1] }
             printf "cov: %s  ft: %s  execs: %s\n", cov, ft, execs
         }' "$1"
}

results=()
while IFS='=' read -r name corpus; do
    [[ -n $name ]] || continue
    work=$(mktemp -d)
    cp -r "$corpus"/. "$work"/ 2>/dev/null || true
    echo "fuzz: $name for ${SECONDS_PER_TARGET}s"
    if ! build/asan-ubsan/bin/"$name" -max_total_time="$SECONDS_PER_TARGET" -max_len=65536 "$work" >"$work.log" 2>&1; then
        tail -50 "$work.log"
        echo "fuzz: $name failed"
        exit 1
    fi
    results+=("$(printf 'fuzz: %-44s %s' "$name" "$(summary "$work.log")")")
    rm -rf "$work" "$work.log"
done < <(sort -u "$list")
echo "== fuzz coverage (final cov, features and executions of each target)"
printf '%s\n' "${results[@]}"
echo "fuzz: all targets ran clean"
