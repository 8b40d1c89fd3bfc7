#!/usr/bin/env bash
# Fails when a component outside platform/ reaches the operating system itself: an #include of a
# header that is neither the C or C++ standard library nor a library the kit allows (Qt, the test
# and benchmark frameworks, glibc's getopt), the C signal interface, or a read of /proc.
# Test code may play a peer with POSIX: tests/ and fuzz/ folders, tools/ and bench/ are not checked.
# The rules are those of platform/README.md.
set -euo pipefail
cd "$(dirname "$0")/.."

# The C++ standard library, the ISO C headers less <signal.h>, and their <c...> forms less <csignal>.
standard='algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
condition_variable coroutine deque exception execution expected filesystem format forward_list fstream
functional future initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale
map memory memory_resource mutex new numbers numeric optional ostream print queue random ranges ratio
regex scoped_allocator semaphore set shared_mutex source_location span sstream stack stdexcept stop_token
streambuf string string_view syncstream system_error thread tuple type_traits typeindex typeinfo
unordered_map unordered_set utility valarray variant vector version
cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp cstdarg cstddef cstdint cstdio
cstdlib cstring ctime cuchar cwchar cwctype
assert.h ctype.h errno.h fenv.h float.h inttypes.h limits.h locale.h math.h setjmp.h stdarg.h stdbool.h
stddef.h stdint.h stdio.h stdlib.h string.h time.h uchar.h wchar.h wctype.h
getopt.h'
declare -A allowed=()
for header in $standard; do allowed[$header]=1; done

exempt() {
    case "$1" in
        platform/* | tools/* | bench/* | tests/* | */tests/* | */fuzz/* | cmake/*) return 0 ;;
    esac
    return 1
}

bad=0
complain() {
    echo "check-boundary: $1"
    bad=1
}

mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.hpp' '*.cc' '*.c')
for file in "${files[@]}"; do
    exempt "$file" && continue
    while IFS=: read -r line header; do
        case "$header" in
            Q* | gtest/* | gmock/* | benchmark/*) continue ;;
        esac
        [[ -n "${allowed[$header]:-}" ]] && continue
        complain "$file:$line includes <$header>: the operating system is reached through platform/"
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<[^>]+>' "$file" |
        sed -E 's/^([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*<([^>]+)>.*/\1:\2/')
    while IFS= read -r hit; do
        complain "$file:${hit%%:*} reads /proc: ask platform/ for what it tells"
    done < <(grep -nE '"/proc(/|")' "$file" || true)
    while IFS= read -r hit; do
        complain "$file:${hit%%:*} handles a signal itself: use platform/console or platform/service"
    done < <(grep -nE '(^|[^A-Za-z0-9_.>])(std::|::)?(signal|sigaction|raise)[[:space:]]*\([^)]' "$file" | grep -vE '^[0-9]+:[[:space:]]*//' || true)
done

if [[ $bad -eq 0 ]]; then
    echo "check-boundary: every component outside platform/ goes through the platform layer"
fi
exit "$bad"
