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
# The kit's own exported entry points, members and helpers that share a system function's name,
# and a system function named in a comment.
cat >common/exported.cpp <<'PROBE'
#include <cstdio>
struct Descriptor;
extern "C" __attribute__((visibility("default"))) Descriptor* CreateVXQ() { return nullptr; }
extern "C" {
int OpenLayout(const char* path);
void Settle(int fd) { close(fd); }
}
struct Channel {
    bool open(const char* device);
    void close();
};
void shut(Channel& channel) { channel.close(); }
int opened(Channel* channel) { return channel->open("x"); }  // not popen("x")
PROBE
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
# Each POSIX function that the allowed C headers declare, called without and with ::, in a file of
# its own; and system functions declared by hand, alone and in a block.
posix_only='popen pclose fileno fdopen mkstemp mkdtemp setenv unsetenv putenv realpath'
for name in $posix_only; do
    printf '#include <cstdio>\n#include <cstdlib>\nvoid plain() { %s(nullptr); }\nvoid global() { ::%s(nullptr); }\n' \
        "$name" "$name" >"common/posix_$name.cpp"
done
cat >common/own_declaration.cpp <<'PROBE'
#include <cstdio>
extern "C" int getpid(void);
PROBE
cat >common/own_declarations.cpp <<'PROBE'
#include <cstdio>
extern "C" {
int OpenLayout(const char* path);
char* realpath(const char* path, char* resolved);
int fork();
}
PROBE
for probe in common/probe.cpp common/posix_popen.cpp common/own_declaration.cpp common/own_declarations.cpp; do
    cp "$probe" "common/tests/$(basename "$probe" .cpp)_test.cpp"
    cp "$probe" "platform/base/$(basename "$probe")"
done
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
for name in $posix_only; do
    expect "common/posix_$name.cpp:3 calls a POSIX function itself"
    expect "common/posix_$name.cpp:4 calls a POSIX function itself"
done
expect 'common/own_declaration.cpp:2 declares the system function getpid itself'
expect 'common/own_declarations.cpp:4 declares the system function realpath itself'
expect 'common/own_declarations.cpp:5 declares the system function fork itself'
may_stand='common/tests/|platform/base/|clean\.cpp|helper\.h|window\.cpp|exported\.cpp|own_declarations\.cpp:3 '
if grep -qE "$may_stand" <<<"$out"; then
    echo "refused what may stand:"
    grep -E "$may_stand" <<<"$out"
    fail=1
fi
if [[ $fail -ne 0 ]]; then
    echo "--- the check said:"
    echo "$out"
fi
exit "$fail"
