#!/usr/bin/env bash
# Fails when a component outside platform/ reaches the operating system itself: an #include (in
# angle brackets, or in quotes naming no file of the repository) of a header that is neither the C
# or C++ standard library nor a library the kit allows (the test and benchmark frameworks, glibc's
# getopt, and in the GUI components the Qt classes they draw with), a call of a system function in
# the global namespace (::getpid()), a call, qualified or not, of a POSIX function that the C
# headers allowed here declare as well (popen() through <cstdio>), a declaration of its own of a
# system function (extern "C" int getpid(void)), the C signal interface, or a read of /proc.
# Test code may play a peer with POSIX: tests/ and fuzz/ folders, tools/ and bench/ are not checked.
# The rules are those of platform/README.md.
# Usage: scripts/check-boundary.sh [repository]   (default: the one this script belongs to)
set -euo pipefail
if [[ $# -gt 0 ]]; then cd "$1"; else cd "$(dirname "$0")/.."; fi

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

# The Qt classes the GUI components (and only they) draw with. Qt's files, processes, sockets and
# settings (QFile, QDir, QProcess, QLocalSocket, QSettings, ...) are not among them: those go through
# platform/. A class joins the list when a GUI component needs it for its windows.
qt_classes='QAction QApplication QContextMenuEvent QCoreApplication QCursor QElapsedTimer QEvent QFont
QFontMetrics QGuiApplication QHeaderView QImage QKeyEvent QLinearGradient QListWidget QMenu QMenuBar
QMimeData QMouseEvent QPainter QPainterPath QPlainTextEdit QPoint QPointer QPolygon QPushButton QRect
QResizeEvent QScreen QSizeGrip QStyle QThread QTimer QTimerEvent QUrl QWidget QWindow'
declare -A qt_allowed=()
for header in $qt_classes; do qt_allowed[$header]=1; done

gui_component() {
    case "$1" in
        Flayd/gui/* | dialogs/* | Install/* | Zephlor/*) return 0 ;;
    esac
    return 1
}

# System calls and C library functions of POSIX that a component might reach by their global name.
system_calls='getpid getppid gettid fork vfork execv execve execvp execvpe execl execlp waitpid wait kill
open openat creat close read write pread pwrite readv writev lseek stat lstat fstat fstatat statx
mkdir mkdirat rmdir unlink unlinkat rename renameat renameat2 link linkat symlink symlinkat readlink
readlinkat chmod fchmod fchmodat chown fchown lchown access faccessat chdir fchdir getcwd
getuid geteuid getgid getegid setuid setgid seteuid setegid setgroups getgroups socket socketpair
connect bind listen accept accept4 send recv sendto recvfrom sendmsg recvmsg shutdown setsockopt
getsockopt poll ppoll select pselect epoll_create1 epoll_ctl epoll_wait eventfd ioctl mmap munmap
mprotect dup dup2 dup3 pipe pipe2 fcntl fsync fdatasync sync syncfs truncate ftruncate opendir
fdopendir readdir closedir sysconf usleep sleep nanosleep isatty ttyname umask mkfifo mknod mount
umount umount2 flock lockf syscall dlopen dlsym dlclose getrlimit setrlimit statvfs fstatvfs uname
gethostname getaddrinfo freeaddrinfo getpwnam getpwuid getgrnam getgrgid tcgetattr tcsetattr
posix_spawn setsid getsid prctl inotify_init1 inotify_add_watch'
system_call_pattern="(^|[^A-Za-z0-9_.>:])::($(printf '%s' "$system_calls" | tr -s ' \n' '|'))[[:space:]]*\("

# Functions of POSIX, not of ISO C, that <cstdio> and <cstdlib> declare along with the standard
# ones: reached without any refused header, they are refused by name, called with :: or without.
# (The names of the list above are refused only with ::, as the kit's own members and helpers bear
# some of them, read() and close() among them; the headers that declare them are refused.)
posix_only='popen pclose fileno fdopen mkstemp mkdtemp setenv unsetenv putenv realpath'
posix_only_pattern="(^|[^A-Za-z0-9_.>:])(::)?($(printf '%s' "$posix_only" | tr -s ' \n' '|'))[[:space:]]*\("

# The lines of a file that declare a function of the system itself, in an extern "C" declaration or
# block (the functions defined inside such a block are not looked into): "line:name" for each. The
# kit's own exported entry points (CreateVXQ) bear no system function's name and pass.
own_system_declarations() {
    awk -v names="$system_calls $posix_only" '
        BEGIN { n = split(names, list, /[ \n]+/); for (i = 1; i <= n; ++i) system_name[list[i]] = 1 }
        function check(text) {
            while (match(text, /[A-Za-z_][A-Za-z0-9_]*[ \t]*\(/)) {
                name = substr(text, RSTART, RLENGTH)
                sub(/[ \t]*\($/, "", name)
                if (name in system_name) print FNR ":" name
                text = substr(text, RSTART + RLENGTH)
            }
        }
        # The text of the line at depth 1 of the extern "C" block, the depth updated as it goes.
        function inBlock(text,   out, i, c) {
            out = ""
            for (i = 1; i <= length(text) && depth > 0; ++i) {
                c = substr(text, i, 1)
                if (c == "{") ++depth
                else if (c == "}") --depth
                else if (depth == 1) out = out c
            }
            return out
        }
        {
            line = $0
            sub(/\/\/.*/, "", line)
            if (depth > 0) {
                check(inBlock(line))
            } else if (match(line, /extern[ \t]*"C"[ \t]*/)) {
                rest = substr(line, RSTART + RLENGTH)
                if (rest ~ /^\{/) {
                    depth = 1
                    check(inBlock(substr(rest, 2)))
                } else {
                    sub(/\{.*/, "", rest)
                    check(rest)
                }
            }
        }' "$1"
}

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
    while IFS=: read -r line form header; do
        # A quoted name of a file of the repository (from its root or beside the includer) is the
        # kit's own header; any other is a system header in disguise.
        if [[ $form == '"' ]] && { [[ -f $header ]] || [[ -f $(dirname "$file")/$header ]]; }; then
            continue
        fi
        case "$header" in
            gtest/* | gmock/* | benchmark/*) continue ;;
            Q*)
                if ! gui_component "$file"; then
                    complain "$file:$line includes <$header>: Qt belongs to the GUI components (Flayd/gui, dialogs, Install, Zephlor)"
                elif [[ -z "${qt_allowed[$header]:-}" ]]; then
                    complain "$file:$line includes <$header>: not a Qt class the GUI draws with; files, processes, sockets and settings go through platform/"
                fi
                continue
                ;;
        esac
        [[ -n "${allowed[$header]:-}" ]] && continue
        complain "$file:$line includes <$header>: the operating system is reached through platform/"
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*(<[^>]+>|"[^"]+")' "$file" |
        sed -E 's/^([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)([>"]).*/\1:\3:\2/; s/^([0-9]+):>:/\1:<:/')
    while IFS= read -r hit; do
        complain "$file:${hit%%:*} calls a system function itself: ask platform/ for it"
    done < <(grep -nE "$system_call_pattern" "$file" | grep -vE '^[0-9]+:[[:space:]]*//' || true)
    while IFS= read -r hit; do
        complain "$file:${hit%%:*} calls a POSIX function itself: ask platform/ for it"
    done < <(sed -E 's://.*$::' "$file" | grep -nE "$posix_only_pattern" || true)
    while IFS= read -r hit; do
        complain "$file:${hit%%:*} declares the system function ${hit#*:} itself: ask platform/ for it"
    done < <(own_system_declarations "$file")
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
