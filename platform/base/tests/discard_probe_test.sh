#!/usr/bin/env bash
# A dropped Status or Result does not compile unseen: each probe that drops one is refused by the
# compiler with warnings made errors, and the same calls checked, or handed to ignoreStatus, pass.
# Usage: discard_probe_test.sh COMPILER SOURCE_ROOT
set -euo pipefail
compiler=$1
root=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/discard-probe.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

compile() {
    "$compiler" -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I "$root" -x c++ "$1" 2>&1
}

cat >"$scratch/calls.h" <<'PROBE'
#include "platform/base/status.h"
platform::Status act();
platform::Result<int> count();
struct Device {
    platform::Status reset();
};
PROBE

cat >"$scratch/kept.cpp" <<'PROBE'
#include "calls.h"
int use(Device& device) {
    if (!act()) return 1;
    platform::ignoreStatus(device.reset());
    const platform::Status kept = act();
    return kept.ok() ? count().valueOr(0) : 2;
}
PROBE
if ! out=$(compile "$scratch/kept.cpp"); then
    echo "checked and ignored outcomes were refused:"
    echo "$out"
    exit 1
fi

failures=0
probe() {
    local what=$1 body=$2
    printf '#include "calls.h"\nvoid use(Device& device) {\n    (void)device;\n    %s\n}\n' "$body" >"$scratch/dropped.cpp"
    if out=$(compile "$scratch/dropped.cpp"); then
        echo "dropping $what compiled unseen"
        failures=$((failures + 1))
    elif ! grep -q "nodiscard" <<<"$out"; then
        echo "dropping $what was refused for another reason:"
        echo "$out"
        failures=$((failures + 1))
    fi
}
probe "a Status" "act();"
probe "a member's Status" "device.reset();"
probe "a Result" "count();"
exit $failures
