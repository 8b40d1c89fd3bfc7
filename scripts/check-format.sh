#!/usr/bin/env bash
# Fails when a C or C++ file of the repository differs from the house style in .clang-format.
# The files go to clang-format in batches, one batch per core at a time.
set -euo pipefail
cd "$(dirname "$0")/.."
report=$(git ls-files -z '*.cpp' '*.h' '*.hpp' '*.cc' '*.c' |
    xargs -0 -r -P "${JOBS:-$(nproc)}" -n 40 clang-format --style=file --dry-run --Werror 2>&1 || true)
# clang-format names each file that differs in its diagnostics ("FILE:LINE:COL: error: ...").
mapfile -t bad < <(printf '%s\n' "$report" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
if ((${#bad[@]})); then
    for f in "${bad[@]}"; do
        echo "check-format: $f is not in the house style (clang-format -i $f)"
    done
    exit 1
fi
if [[ -n $report ]]; then
    printf '%s\n' "$report"
    echo "check-format: clang-format failed"
    exit 1
fi
