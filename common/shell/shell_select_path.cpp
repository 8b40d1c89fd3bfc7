/*
 * Keeps a chosen folder as an owned item list: each path component is stored as a little-endian
 * 16-bit count that includes its own two bytes, followed by the component's bytes, and a two-byte
 * zero ends the list. FromPath builds the list from an existing absolute path, and ToNativePath
 * turns it back into a path. SetIDList and ConcatIDLists copy or join lists, checking each count
 * against the bytes available. ShellSelectPath::Browse runs the chooser service and keeps the
 * answer in chosen only when it lies inside the root. GetPath then renders the answer into a
 * lazily made 260-byte buffer, in native or drive form.
 */
#include "common/shell/shell_select_path.h"

#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

#include "common/string_helpers.h"
#include "platform/drives/path_convert.h"
#include "platform/ui/message_box_service.h"

namespace {

constexpr std::size_t kMaxPath = 260;

// Splits on '/', skipping any run of slashes, so "//a///b/" gives {"a", "b"} and "/" gives no
// components at all.
std::vector<std::string> components(const std::string& native) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < native.size()) {
        while (i < native.size() && native[i] == '/') ++i;
        std::size_t end = native.find('/', i);
        if (end == std::string::npos) end = native.size();
        if (end > i) out.push_back(native.substr(i, end - i));
        i = end;
    }
    return out;
}

std::string nativeOf(const char* path) {
    // Null and empty paths give an empty string, which FromPath rejects because it does not start
    // with '/'.
    if (!path || !*path) return std::string();
    return platform::nativePathOrEmpty(path);
}

}  // namespace

PIDL::~PIDL() { Free(); }

PIDL::PIDL(const PIDL& other) { Copy(other); }

PIDL& PIDL::operator=(const PIDL& other) {
    if (this != &other) Copy(other);
    return *this;
}

void PIDL::Free() {
    delete[] list;
    list = nullptr;
}

// The trailing () zero-fills the block, so the last two bytes are already a terminator when
// callers copy in only the items. A size of 0 still takes one byte, so a successful call always
// leaves a non-null list.
bool PIDL::Alloc(unsigned size) {
    Free();
    list = new (std::nothrow) std::uint8_t[size ? size : 1]();
    return list != nullptr;
}

unsigned PIDL::GetSize() const {
    if (!list) return 0;
    unsigned size = 0;
    for (;;) {
        // Walks the counts until a zero count; one item of 20 bytes gives 20, then 0, so the
        // result is 20 + 2 = 22.
        const unsigned count = list[size] | (list[size + 1] << 8);
        if (count == 0) return size + 2;
        size += count;
    }
}

void PIDL::SetIDList(const std::uint8_t* other, unsigned maxBytes) {
    if (!other) {
        Free();
        return;
    }
    // Measure within maxBytes; a list without a terminator inside it is cut there.
    unsigned size = 0;
    // Accepts an item only when its count is at least 2 and leaves room for a two-byte terminator
    // within maxBytes. With {4,0,'x','y',200,0} and 6 bytes, the first item is taken (0+4+2 ≤ 6)
    // and the count 200 is refused (4+200+2 > 6), so size is 4.
    while (size + 2 <= maxBytes) {
        const unsigned count = other[size] | (other[size + 1] << 8);
        if (count == 0 || count < 2 || size + count + 2 > maxBytes) break;
        size += count;
    }
    // The source is copied out before Alloc frees list, because other may point into this object's
    // own list, as with Copy of itself.
    std::vector<std::uint8_t> copy(other, other + size);
    if (!Alloc(size + 2)) return;
    std::memcpy(list, copy.data(), size);
}

int PIDL::FromPath(const char* path) {
    Free();
    // The 260-character limit applies to the path as given, before it is mapped to native form.
    if (!path || !*path || std::strlen(path) > kMaxPath) return kShellBadPath;
    const std::string native = nativeOf(path);
    if (native.empty() || native[0] != '/') return kShellBadPath;
    std::error_code error;
    if (!std::filesystem::exists(native, error)) return kShellNotFound;
    const std::vector<std::string> parts = components(native);
    unsigned size = 2;
    for (const std::string& p : parts) {
        // 0xFFFD is the largest component for which the count (bytes + 2) still fits in 16 bits;
        // "/srv/dvd" gives a size of 2 + 5 + 5 = 12.
        if (p.size() > 0xFFFD) return kShellBadPath;
        size += static_cast<unsigned>(p.size()) + 2;
    }
    if (!Alloc(size)) return kShellBadPath;
    unsigned at = 0;
    for (const std::string& p : parts) {
        const unsigned count = static_cast<unsigned>(p.size()) + 2;
        list[at] = static_cast<std::uint8_t>(count & 0xFF);
        list[at + 1] = static_cast<std::uint8_t>(count >> 8);
        std::memcpy(list + at + 2, p.data(), p.size());
        at += count;
    }
    return kShellOk;
}

std::string PIDL::ToNativePath() const {
    if (!list) return std::string();
    std::string out;
    unsigned at = 0;
    for (;;) {
        const unsigned count = list[at] | (list[at + 1] << 8);
        // A count below 2 ends the walk as a terminator does, so a list of the terminator alone
        // renders as "/".
        if (count < 2) break;
        out += '/';
        out.append(reinterpret_cast<const char*>(list + at + 2), count - 2);
        at += count;
    }
    return out.empty() ? std::string("/") : out;
}

void ConcatIDLists(const PIDL& head, const PIDL& tail, PIDL& out) {
    const unsigned h = head.GetSize();
    const unsigned t = tail.GetSize();
    if (h == 0 && t == 0) {
        out.Free();
        return;
    }
    if (h == 0) {
        out.Copy(tail);
        return;
    }
    if (t == 0) {
        out.Copy(head);
        return;
    }
    // Drops head's two terminator bytes and keeps tail's, so joining two 22-byte lists gives 20 +
    // 22 = 42. SetIDList then measures the joined block again.
    std::vector<std::uint8_t> joined(head.list, head.list + (h - 2));
    joined.insert(joined.end(), tail.list, tail.list + t);
    out.SetIDList(joined.data(), static_cast<unsigned>(joined.size()));
}

PIDL PIDL::Concat(const PIDL& tail) const {
    PIDL out;
    ConcatIDLists(*this, tail, out);
    return out;
}

// The constructor duplicates both paths, so callers may pass temporaries. Null stays null, which
// means no root or no initial path.
ShellSelectPath::ShellSelectPath(const char* initialPath, const char* rootPath)
    : initialPath_(StrDup(initialPath)), rootPath_(StrDup(rootPath)) {}

ShellSelectPath::~ShellSelectPath() {
    FreeString(pathBuffer_);
    FreeString(initialPath_);
    FreeString(rootPath_);
}

bool ShellSelectPath::Browse(platform::ui::WindowHandle owner, const char* title) {
    std::string root;
    // A root that FromPath refuses, whether missing, relative or too long, leaves root empty, so
    // the chooser offers the whole file system. A root that is accepted goes through the list and
    // back, which gives its normalised native spelling.
    if (rootPath_) {
        PIDL rootList;
        if (rootList.FromPath(rootPath_) == kShellOk) root = rootList.ToNativePath();
    }
    const std::string initial = nativeOf(initialPath_);
    auto answer = platform::ui::choosers().chooseFolder(owner, title ? title : "", root, initial);
    // The previous choice is dropped before the answer is looked at, so a cancel or a refused
    // answer makes GetPath return null.
    chosen.Free();
    chosenValid_ = false;
    if (!answer) return false;
    // isInsideRoot decides confinement; the tests expect an answer reached through a link that
    // leads out of the root to be refused here.
    if (!root.empty() && !platform::ui::isInsideRoot(root, *answer)) return false;
    chosenValid_ = chosen.FromPath(answer->c_str()) == kShellOk;
    return chosenValid_;
}

char* ShellSelectPath::GetPath() {
    if (!chosenValid_ || !chosen.list) return nullptr;
    if (!pathBuffer_) {
        pathBuffer_ = new (std::nothrow) char[kMaxPath]();
        if (!pathBuffer_) return nullptr;
    }
    std::string path = chosen.ToNativePath();
    // Drive form is used when either the root or the initial path was given in drive form. A
    // chosen path that has no drive mapping makes toDriveForm fail, and GetPath then returns null.
    const bool driveForm = (rootPath_ && platform::isDriveFormPath(rootPath_)) ||
                           (initialPath_ && platform::isDriveFormPath(initialPath_));
    if (driveForm) {
        platform::NativePath drive = platform::toDriveForm(path);
        if (!drive) return nullptr;
        path = drive.path;
    }
    // At most 259 characters, so the text and its terminator fit in the kMaxPath buffer.
    if (path.size() >= kMaxPath) return nullptr;
    std::memcpy(pathBuffer_, path.c_str(), path.size() + 1);
    return pathBuffer_;
}
