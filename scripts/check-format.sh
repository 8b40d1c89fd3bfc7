#!/usr/bin/env bash
# Fails when a C or C++ file of the repository differs from the house style in .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.hpp' '*.cc' '*.c')
bad=0
for f in "${files[@]}"; do
    if ! clang-format --style=file --dry-run --Werror "$f" >/dev/null 2>&1; then
        echo "check-format: $f is not in the house style (clang-format -i $f)"
        bad=1
    fi
done
exit "$bad"
