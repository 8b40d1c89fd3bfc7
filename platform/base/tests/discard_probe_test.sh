#!/usr/bin/env bash
# A dropped Status or Result fails the build: each probe target that drops one is refused by the
# compiler, with the build's own flags, for the dropped outcome; the probe that checks its outcomes,
# keeps them or hands them to ignoreStatus builds.
# Usage: discard_probe_test.sh CMAKE BUILD_DIR KEPT_TARGET DROPPED_TARGET...
set -euo pipefail
cmake=$1
build=$2
kept=$3
shift 3

if ! out=$("$cmake" --build "$build" --target "$kept" 2>&1); then
    echo "checked and ignored outcomes were refused:"
    echo "$out"
    exit 1
fi

failures=0
for target in "$@"; do
    if out=$("$cmake" --build "$build" --target "$target" 2>&1); then
        echo "$target: the dropped outcome compiled with the build's flags"
        echo "$out"
        failures=$((failures + 1))
    # The diagnostic's own tag (GCC: [-Werror=unused-result], clang: [-Werror,-Wunused-result]),
    # not the flag in the failed command line that the build prints.
    elif ! grep -qE 'error:.*\[-Werror(=|,-W)unused-result\]' <<<"$out"; then
        echo "$target was refused for another reason:"
        echo "$out"
        failures=$((failures + 1))
    fi
done
exit $failures
