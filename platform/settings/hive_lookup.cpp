#include "platform/settings/hive_lookup.h"

#include "platform/base/read_file.h"
#include "platform/text/ascii.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace platform::hive {

namespace {

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }
bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// Collects what a hive holds of one key from its text, fed in pieces that each end at a line end
// (the last one may end anywhere). A line whose first non-blank character is '[' opens a section
// (parse() reads every such line as a key's header, a damaged one as the end of the section before
// it): the target's sections are copied as they stand, the headers of keys below it are noted, and
// every other line is passed over.
class KeyScanner {
public:
    KeyScanner(std::string_view path, bool withChildren, KeyLookup& out)
        : path_(path), withChildren_(withChildren), out_(out) {}

    void feed(const char* text, std::size_t size) {
        std::size_t copyFrom = 0;  // where the open target section resumes in this piece
        for (std::size_t at = 0; at < size;) {
            const void* found = std::memchr(text + at, '[', size - at);
            if (found == nullptr) break;
            const std::size_t bracket = static_cast<std::size_t>(static_cast<const char*>(found) - text);
            at = bracket + 1;
            std::size_t lineStart = bracket;
            while (lineStart > 0 && ascii::isBlank(text[lineStart - 1])) --lineStart;
            if (lineStart > 0 && !isLineEnd(text[lineStart - 1])) continue;  // a '[' inside a line
            if (inTarget_) {
                sections_.append(text + copyFrom, lineStart - copyFrom);
                inTarget_ = false;
            }
            if (header(text, bracket, size)) {
                inTarget_ = true;
                copyFrom = lineStart;
            }
        }
        if (inTarget_) sections_.append(text + copyFrom, size - copyFrom);
    }

    void finish() { out_.sections = parse(std::move(sections_)); }

private:
    // The header line whose '[' is at `bracket`: true when it opens a section of the target; a key
    // below the target is noted.
    bool header(const char* text, std::size_t bracket, std::size_t size) {
        // Most headers name other keys: compare first, ending at the first difference, and read
        // the line through only for a header that can still be the target or lie below it.
        std::size_t at = bracket + 1;
        std::size_t target = 0;
        while (target < path_.size()) {
            while (at < size && text[at] == '\\') ++at;
            const std::size_t stop = std::min(path_.find('\\', target), path_.size());
            for (; target < stop; ++target, ++at) {
                if (at >= size || ascii::toLower(text[at]) != ascii::toLower(path_[target])) return false;
            }
            if (stop == path_.size()) break;
            if (at >= size || text[at] != '\\') return false;
            ++target;  // the separator
        }
        // The whole line: a header is "[path]" with blanks around it, its path free of control
        // characters.
        std::size_t lineEnd = bracket;
        while (lineEnd < size && !isLineEnd(text[lineEnd])) ++lineEnd;
        std::size_t last = lineEnd;
        while (last > bracket && ascii::isBlank(text[last - 1])) --last;
        if (last - bracket < 2 || text[last - 1] != ']') return false;
        const std::size_t innerEnd = last - 1;
        // The target's last component must end where one of the header's ends.
        if (at > innerEnd || (!path_.empty() && at < innerEnd && text[at] != '\\')) return false;
        for (std::size_t i = bracket + 1; i < innerEnd; ++i) {
            if (isControl(text[i])) return false;
        }
        while (at < innerEnd && text[at] == '\\') ++at;
        if (at == innerEnd) return !path_.empty();  // the target (an empty path names no key)
        out_.keyBelow = true;
        if (withChildren_) {
            std::size_t stop = at;
            while (stop < innerEnd && text[stop] != '\\') ++stop;
            out_.children.emplace(text + at, stop - at);
        }
        return false;
    }

    std::string_view path_;
    bool withChildren_;
    KeyLookup& out_;
    bool inTarget_ = false;
    std::string sections_;
};

// The end of the last complete line of a piece: after its last line end, 0 when it has none.
std::size_t completeLines(const char* text, std::size_t size) {
    for (std::size_t at = size; at > 0; --at) {
        if (isLineEnd(text[at - 1])) return at;
    }
    return 0;
}

// Feeds the scanner the text that `read(into, room)` gives (a count, 0 at the end, or a failure),
// in pieces of complete lines. `name` names the text in the message of a text above the bound.
template <typename Read>
Status scanInPieces(Read read, std::size_t pieceSize, const std::string& name, KeyScanner& scanner) {
    pieceSize = std::max<std::size_t>(pieceSize, 1);
    // A piece, after the part of the line that the piece before it left open.
    std::size_t capacity = pieceSize;
    std::unique_ptr<char[]> buffer(new char[capacity]);
    std::size_t carried = 0;
    std::size_t total = 0;
    for (;;) {
        if (capacity - carried < (pieceSize + 1) / 2) {
            // A line longer than a piece: room for it and more of the next one.
            std::unique_ptr<char[]> larger(new char[capacity * 2]);
            std::memcpy(larger.get(), buffer.get(), carried);
            buffer = std::move(larger);
            capacity *= 2;
        }
        const Result<std::size_t> got = read(buffer.get() + carried, capacity - carried);
        if (!got) return got.status();
        total += *got;
        if (total > kMaxHiveBytes) return hiveTooLarge(name);
        const std::size_t held = carried + *got;
        const bool atEnd = *got == 0;
        const std::size_t complete = atEnd ? held : completeLines(buffer.get(), held);
        scanner.feed(buffer.get(), complete);
        carried = held - complete;
        std::memmove(buffer.get(), buffer.get() + complete, carried);
        if (atEnd) break;
    }
    scanner.finish();
    return {};
}

}  // namespace

Status hiveTooLarge(const std::string& file) {
    return Status(StatusCode::HiveTooLarge, EFBIG,
                  file + " is larger than the " + std::to_string(kMaxHiveBytes >> 20) + " MiB a hive may hold");
}

bool isMissingHive(const Status& opened) { return opened.errorNumber() == ENOENT || opened.errorNumber() == ENOTDIR; }

Status lookUpKeyInText(std::string_view text, std::string_view path, bool withChildren, KeyLookup& out,
                       std::size_t pieceSize) {
    out = KeyLookup{};
    KeyScanner scanner(path, withChildren, out);
    std::size_t at = 0;
    const auto read = [&](char* into, std::size_t room) -> Result<std::size_t> {
        const std::size_t n = std::min(room, text.size() - at);
        std::memcpy(into, text.data() + at, n);
        at += n;
        return n;
    };
    return scanInPieces(read, pieceSize, "the hive text", scanner);
}

Status lookUpKey(const std::string& file, std::string_view path, bool withChildren, KeyLookup& out,
                 std::size_t pieceSize) {
    out = KeyLookup{};
    Result<std::FILE*> opened = openForReading(file);
    if (!opened) return isMissingHive(opened.status()) ? Status() : opened.status();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(*opened, &std::fclose);
    KeyScanner scanner(path, withChildren, out);
    const auto read = [&](char* into, std::size_t room) { return readSome(stream.get(), into, room); };
    return scanInPieces(read, pieceSize, file, scanner);
}

}  // namespace platform::hive
