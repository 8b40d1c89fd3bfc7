/*
 * Turns the bytes of a layout file, fed in chunks cut at any point, into lines split at LF, and
 * keeps the partial line in line_ from one Feed call to the next. Each line either switches the
 * current section or is parsed for the section in force: [FileAlignment] lines become OnAlignment
 * calls and [UserFiles] lines become OnUserFile calls, while lines of any other section are
 * ignored. After each line the handler receives the count of bytes consumed so far. Finish handles
 * a last line that has no line end. Number parsing saturates at 0xFFFFFFFF.
 */
#include "Flayd/layout/layout_list_reader.h"

#include "Flayd/layout/user_file_path.h"
#include "platform/text/ascii.h"

#include <cstring>

namespace vxq {

namespace {

// The largest 32-bit value: once an accumulator passes it, it stays there however many digits
// follow.
constexpr std::uint64_t kSaturated = 0xFFFFFFFFull;

using platform::ascii::isBlank;
// Plain ASCII tests, independent of the locale.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The blanks of ascii.h trimmed, and at the end with them the CR of a CR LF line end: lines are
// split at the LF alone.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Hexadecimal digits after "0x"/"0X" at the start; 0 without them.
std::uint32_t ReadHexAfterPrefix(std::string_view text, bool* hasDigits = nullptr) {
    if (hasDigits) *hasDigits = false;
    // At least three characters are needed, so "0x" alone gives 0 and reports no digits.
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return 0;
    std::uint64_t value = 0;
    for (std::size_t i = 2; i < text.size() && HexValue(text[i]) >= 0; ++i) {
        if (hasDigits) *hasDigits = true;
        value = value * 16 + static_cast<unsigned>(HexValue(text[i]));
        // For example, "0x123456789" has nine digits and ends as 0xFFFFFFFF.
        if (value > kSaturated) value = kSaturated;
    }
    return static_cast<std::uint32_t>(value);
}

// The text a header line stands for, or an empty view.
bool IsSectionHeader(std::string_view line) {
    // A header is a bracket pair around at least one letter or digit and nothing else, so "[User
    // Files]" and "[]" are not headers.
    if (line.size() < 3 || line.front() != '[' || line.back() != ']') return false;
    for (std::size_t i = 1; i + 1 < line.size(); ++i) {
        if (!IsAlnum(line[i])) return false;
    }
    return true;
}

}  // namespace

// Skips blanks, CR and LF, takes one sign and then reads digits up to the first non-digit,
// ignoring the rest. "-5" saturates to 5 and is negated to 0xFFFFFFFB, which is -5; "4294967296"
// saturates to 0xFFFFFFFF, which is -1; "abc" gives 0.
int ParseDecimalField(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (isBlank(text[i]) || text[i] == '\r' || text[i] == '\n')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::uint64_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
        if (value > kSaturated) value = kSaturated;
    }
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    // The negation is done on the unsigned value, where it wraps instead of overflowing.
    if (negative) bits = ~bits + 1u;
    return static_cast<int>(bits);
}

int ParseAlignmentField(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    const std::uint32_t hex = ReadHexAfterPrefix(text.substr(i));
    // A hexadecimal 0 ("0x0") falls through to the decimal reader, which stops at the 'x' and also
    // gives 0.
    if (hex > 0) return static_cast<int>(hex);
    return ParseDecimalField(text);
}

// Splits at commas into at most four fields, skipping runs of commas, so an empty field shifts the
// later ones: "a,,5" gives length 5. A path therefore cannot hold a comma. out is filled even when
// the answer is false, which happens for an empty path, a path longer than kMaxUserPathLength or
// one containing a NUL.
bool ParseUserFileText(std::string_view text, UserFileText& out) {
    out = UserFileText();
    std::string_view fields[4];
    int count = 0;
    std::size_t start = 0;
    // Once four fields are read, any further text on the line is ignored.
    while (count < 4) {
        while (start < text.size() && text[start] == ',') ++start;
        if (start >= text.size()) break;
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        fields[count++] = text.substr(start, end - start);
        start = end;
    }
    out.path = std::string(fields[0]);
    if (count > 1) out.length = ParseDecimalField(fields[1]);
    if (count > 2) out.handEdited = ParseDecimalField(fields[2]) != 0;
    if (count > 3) out.alignment = ParseAlignmentField(fields[3]);
    if (out.path.empty() || out.path.size() > kMaxUserPathLength) return false;
    return out.path.find('\0') == std::string::npos;
}

void LayoutListReader::Feed(const char* data, std::size_t size) {
    const char* end = data + size;
    while (data < end) {
        const char* newline = static_cast<const char*>(std::memchr(data, '\n', static_cast<std::size_t>(end - data)));
        const char* stop = newline ? newline : end;
        const std::size_t piece = static_cast<std::size_t>(stop - data);
        if (!lineCut_) {
            // A line is kept to kMaxLineLength characters; the rest, up to the next LF, is
            // dropped.
            const std::size_t room = kMaxLineLength - line_.size();
            if (piece > room) {
                line_.append(data, room);
                lineCut_ = true;
            } else {
                line_.append(data, piece);
            }
        }
        // Dropped characters count too, so consumed_ follows the bytes of the file.
        consumed_ += piece;
        data = stop;
        if (newline) {
            ++data;
            ++consumed_;
            HandleLine(line_);
            line_.clear();
            lineCut_ = false;
            // Progress is reported only at line ends, so a long line gives no report until its LF.
            handler_.OnProgress(consumed_);
        }
    }
}

void LayoutListReader::Finish() {
    // A last line without a line end is read like every other. A file edited by hand often ends
    // without one, and leaving that line unread would drop the file's last entry without a word.
    if (!line_.empty()) HandleLine(line_);
    // Cleared so that a second Finish does not handle the same line again.
    line_.clear();
    lineCut_ = false;
    handler_.OnProgress(consumed_);
}

void LayoutListReader::HandleLine(std::string_view line) {
    // Feed splits at LF alone, so the CR of a CR LF line end is removed here.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view trimmed = TrimBlanks(line);
    // A header counts only as a whole line (blanks around it aside), never inside a line: a user
    // file whose name holds "[Other]" between blanks would otherwise end the user-file list there.
    if (IsSectionHeader(trimmed)) {
        if (platform::ascii::equalIgnoringCase(trimmed, "[FileAlignment]")) {
            mode_ = Mode::Alignments;
        } else if (platform::ascii::equalIgnoringCase(trimmed, "[UserFiles]")) {
            mode_ = Mode::UserFiles;
        } else {
            mode_ = Mode::None;
        }
        return;
    }
    switch (mode_) {
        case Mode::None: return;
        case Mode::Alignments: {
            // Split at the first '=' of the untrimmed line, so the extension keeps its blanks: "
            // =32" gives the three-blank key of files without extension.
            const std::size_t equals = line.find('=');
            if (equals == std::string_view::npos) return;
            std::string_view number = line.substr(equals + 1);
            while (!number.empty() && isBlank(number.front())) number.remove_prefix(1);
            bool hexDigits = false;
            const std::uint32_t hex = ReadHexAfterPrefix(number, &hexDigits);
            int alignment;
            // Hexadecimal wins only when digits follow the prefix; "0xZ" starts with a digit and
            // is read as decimal 0.
            if (hexDigits) {
                alignment = static_cast<int>(hex);
            } else if (!number.empty() && IsDigit(number.front())) {
                alignment = ParseDecimalField(number);
            } else {
                // A line without a number after '=', such as "txt=abc", is skipped without a
                // report.
                return;
            }
            std::string_view extension = line.substr(0, equals);
            // One pair of surrounding quotes is removed, so "\"txt\"" gives txt.
            if (extension.size() >= 2 && extension.front() == '"' && extension.back() == '"') {
                extension = extension.substr(1, extension.size() - 2);
            }
            // An extension that is too long or contains a NUL is skipped without a report.
            if (extension.size() > kMaxUserPathLength || extension.find('\0') != std::string_view::npos) return;
            handler_.OnAlignment(std::string(extension), alignment);
            return;
        }
        case Mode::UserFiles: {
            std::string_view text = line;
            while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
            // Blank lines are skipped instead of being reported as invalid entries.
            if (TrimBlanks(text).empty()) return;
            UserFileText entry;
            const bool valid = ParseUserFileText(text, entry);
            // Entries that fail to parse still reach the handler, with valid false, so that it can
            // report them.
            handler_.OnUserFile(entry, valid);
            return;
        }
    }
}

}  // namespace vxq
