#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer in the asan-ubsan build (all code instrumented
# for coverage there) and runs each for a bounded time, JOBS of them at a time, then prints one line
# per target with its final coverage and executions.
# Every target registered with kit_add_fuzzer is run; there is no list to keep here.
# Usage: scripts/fuzz.sh [seconds per target]   (default 20)
#        scripts/fuzz.sh --total SECONDS        the whole run takes about SECONDS: the time is shared
#                                               out among the targets (each at least 10 seconds)
# (JOBS: build parallelism and targets run at a time)
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${JOBS:-$(nproc)}"
TOTAL_SECONDS=""
if [[ ${1:-} == --total ]]; then
    TOTAL_SECONDS="${2:?--total takes a number of seconds}"
else
    SECONDS_PER_TARGET="${1:-20}"
fi
cmake --preset asan-ubsan >/dev/null
list=build/asan-ubsan/fuzz-targets.txt
if [[ ! -s $list ]]; then
    echo "fuzz: no targets"
    exit 0
fi
mapfile -t targets < <(cut -d= -f1 "$list" | sort -u)
cmake --build --preset asan-ubsan -j "$JOBS" --target "${targets[@]}"
if [[ -n $TOTAL_SECONDS ]]; then
    # Rounds of JOBS targets side by side fit in the total.
    rounds=$(((${#targets[@]} + JOBS - 1) / JOBS))
    SECONDS_PER_TARGET=$((TOTAL_SECONDS / rounds))
    if ((SECONDS_PER_TARGET < 10)); then SECONDS_PER_TARGET=10; fi
    echo "fuzz: ${#targets[@]} targets, $JOBS at a time, ${SECONDS_PER_TARGET}s each (about $((rounds * SECONDS_PER_TARGET))s in all)"
fi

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

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# One target: its corpus copied to a scratch directory (the run adds to it), its output to
# $logs/NAME.log; the status of the run to $logs/NAME.status.
fuzz_one() {
    local name=$1 corpus=$2 work status=0
    work=$(mktemp -d -p "$logs")
    cp -r "$corpus"/. "$work"/ 2>/dev/null || true
    build/asan-ubsan/bin/"$name" -max_total_time="$SECONDS_PER_TARGET" -max_len=65536 "$work" \
        >"$logs/$name.log" 2>&1 || status=$?
    echo "$status" >"$logs/$name.status"
    rm -rf "$work"
}

names=()
running=0
while IFS='=' read -r name corpus; do
    [[ -n $name ]] || continue
    names+=("$name")
    echo "fuzz: $name for ${SECONDS_PER_TARGET}s"
    if ((running >= JOBS)); then
        wait -n || true
        running=$((running - 1))
    fi
    fuzz_one "$name" "$corpus" &
    running=$((running + 1))
done < <(sort -u "$list")
wait

results=()
failed=0
for name in "${names[@]}"; do
    if [[ $(cat "$logs/$name.status") != 0 ]]; then
        tail -50 "$logs/$name.log"
        echo "fuzz: $name failed"
        failed=1
        continue
    fi
    results+=("$(printf 'fuzz: %-44s %s' "$name" "$(summary "$logs/$name.log")")")
done
((failed == 0)) || exit 1
echo "== fuzz coverage (final cov, features and executions of each target)"
printf '%s\n' "${results[@]}"
echo "fuzz: all targets ran clean"
