#!/usr/bin/env bash
# The platform boundary check against a scratch repository: each forbidden form in a component is
# named, the same forms in test code and the kit's own quoted headers pass, and a clean tree passes.
# Usage: boundary_probe_test.sh CHECK_SCRIPT
set -euo pipefail
check=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/boundary-probe.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
git init -q .
mkdir -p common common/tests Flayd/gui platform/base

# A clean tree passes.
printf '#include <vector>\n#include "common/helper.h"\n' >common/clean.cpp
printf '#pragma once\n#include "helper_detail.h"\n' >common/helper.h
printf '#pragma once\n' >common/helper_detail.h
printf '#include <QWidget>\n#include <QPainter>\n' >Flayd/gui/window.cpp
git add -A
if ! out=$(bash "$check" "$scratch" 2>&1); then
    echo "a clean tree was refused:"
    echo "$out"
    exit 1
fi

# Each forbidden form, one a line, in a component; the same in test code and in platform/.
cat >common/probe.cpp <<'PROBE'
#include "unistd.h"
#include <sys/stat.h>
#include "sys/socket.h"
#include <QString>
int pid() { return ::getpid(); }
int opened() { return ::open("x", 0); }
void ends() { signal(2, nullptr); }
const char* status = "/proc/self/status";
PROBE
cat >Flayd/gui/probe.cpp <<'PROBE'
#include <QProcess>
#include <QFile>
#include <QDir>
#include <QLocalSocket>
PROBE
cp common/probe.cpp common/tests/probe_test.cpp
cp common/probe.cpp platform/base/probe.cpp
git add -A
status=0
out=$(bash "$check" "$scratch" 2>&1) || status=$?
fail=0
if [[ $status -eq 0 ]]; then
    echo "the probe passed the check"
    fail=1
fi
expect() {
    if ! grep -qF -- "$1" <<<"$out"; then
        echo "not refused: $1"
        fail=1
    fi
}
expect 'common/probe.cpp:1 includes <unistd.h>'
expect 'common/probe.cpp:2 includes <sys/stat.h>'
expect 'common/probe.cpp:3 includes <sys/socket.h>'
expect 'common/probe.cpp:4 includes <QString>: Qt belongs to the GUI components'
expect 'common/probe.cpp:5 calls a system function itself'
expect 'common/probe.cpp:6 calls a system function itself'
expect 'common/probe.cpp:7 handles a signal itself'
expect 'common/probe.cpp:8 reads /proc'
for line in 1 2 3 4; do
    expect "Flayd/gui/probe.cpp:$line includes <Q"
done
if grep -qE 'common/tests/|platform/base/|clean\.cpp|helper\.h|window\.cpp' <<<"$out"; then
    echo "refused what may stand:"
    grep -E 'common/tests/|platform/base/|clean\.cpp|helper\.h|window\.cpp' <<<"$out"
    fail=1
fi
if [[ $fail -ne 0 ]]; then
    echo "--- the check said:"
    echo "$out"
fi
exit "$fail"
