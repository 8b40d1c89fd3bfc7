// The image builder reads a layout description with a reader of its own, not with the layout
// library's (Flayd/layout): the builder is a library of its own that the emulator control client
// loads and binds nothing of the layout library, and a build reads the file by rules of its own,
// which differ from the library's:
// - Section words are found as whitespace-separated words beginning with "[" and compared with
//   their case: "[General]", "[DiskID]", "[BB2]" and "[UserFiles]" exactly; any other such word
//   ("[FileAlignment]", "[general]") starts an alignment section.
// - Any header key counts in any of the three header sections; a line without "=", a blank one
//   too, ends the section. A value is hexadecimal only after a lower-case "x" ("0X1F" reads 0).
// - Alignments are looked up with their case; nothing is checked (file revision, DVD root), and
//   user files missing under the DVD root or listed twice stay in the list.
// White space is that of ascii.h (isspace in the "C" locale), whatever locale is in force.
#include "imagebuild/Imgforge/layout_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imagebuild/Forgekit/path_split.h"
#include "platform/base/read_file.h"
#include "platform/text/ascii.h"

namespace imagebuild {

namespace {

using platform::ascii::equalIgnoringCase;

using platform::ascii::isSpace;

uint32_t ParseHexadecimal(std::string_view text, size_t pos) {
    uint64_t value = 0;
    bool any = false;
    for (; pos < text.size(); ++pos) {
        char c = text[pos];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        any = true;
        value = std::min<uint64_t>(value * 16 + static_cast<uint64_t>(digit), 0xFFFFFFFFull);
    }
    return any ? static_cast<uint32_t>(value) : 0;
}

// The decimal digits from `pos` on, saturated to 32 bits; 0 when there are none. The user-file
// lines give three numbers each, mostly of one digit: one test a digit
// (imgforge_100000_over_fat_walk).
uint32_t ParseDecimal(std::string_view text, size_t pos) {
    uint64_t value = 0;
    for (; pos < text.size(); ++pos) {
        const auto digit = static_cast<unsigned>(static_cast<unsigned char>(text[pos]) - '0');
        if (digit > 9) break;
        value = std::min<uint64_t>(value * 10 + digit, 0xFFFFFFFFull);
    }
    return static_cast<uint32_t>(value);
}

// The fixed-width text settings: the first `size` characters, NUL-filled.
void CopyField(char* field, size_t size, std::string_view value) {
    std::memset(field, 0, size);
    std::memcpy(field, value.data(), std::min(size, value.size()));
}

// Reads the bytes as a text-mode stream gives them (TextModeLines) without making that copy: each
// CR LF is one line end. The bytes are a text given whole, or a file read in pieces as the reader
// goes on, the window holding the bytes from the line or word in hand on. Positions (Line's start,
// Rewind) count from the start of the text; a view handed out lasts until the next call.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}
    Cursor(std::FILE* file, size_t pieceBytes) : file_(file), piece_(pieceBytes == 0 ? 1 : pieceBytes) {}

    // A read of the file failed: the text ended there.
    bool Failed() const { return failed_; }

    // The next whitespace-separated word; empty at the end. A CR before an LF is whitespace like
    // the LF, so the words are those of the text-mode stream.
    std::string_view Word() {
        for (;;) {
            while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
            if (pos_ < text_.size() || !More(pos_)) break;
        }
        size_t start = pos_;
        for (;;) {
            while (pos_ < text_.size() && !isSpace(text_[pos_])) ++pos_;
            if (pos_ < text_.size()) break;
            const size_t base = base_;
            const bool more = More(start);
            start -= base_ - base;  // the word now begins the window
            if (!more) break;
        }
        return text_.substr(start, pos_ - start);
    }
    // One character of the text-mode stream: a CR LF counts as one.
    void SkipOne() {
        if (pos_ + 1 >= text_.size()) More(pos_);
        if (pos_ + 1 < text_.size() && text_[pos_] == '\r' && text_[pos_ + 1] == '\n') ++pos_;
        if (pos_ < text_.size()) ++pos_;
    }

    // The next line without its line end (LF, or CR LF); false at the end of the text.
    bool Line(std::string_view& line, size_t& start) {
        if (pos_ >= text_.size() && !More(pos_)) return false;
        size_t from = pos_;
        size_t stop = text_.find('\n', from);
        while (stop == std::string_view::npos) {
            const size_t scanned = text_.size() - pos_;  // of the line, without its end
            if (!More(pos_)) {
                stop = text_.size();
                break;
            }
            from = pos_ + scanned;
            stop = text_.find('\n', from);
        }
        start = base_ + pos_;
        size_t end = stop;
        if (stop < text_.size() && end > pos_ && text_[end - 1] == '\r') --end;
        line = text_.substr(pos_, end - pos_);
        pos_ = stop < text_.size() ? stop + 1 : stop;
        return true;
    }
    // Back to the start of the line Line gave last.
    void Rewind(size_t to) { pos_ = to - base_; }

private:
    // More of the file after the window, the bytes before `keep` let go (positions in the window
    // move down by `keep`); false when nothing more came: the end of the file, or a failed read.
    bool More(size_t keep) {
        if (!file_ || failed_) return false;
        const size_t had = held_ - keep;
        if (had > 0) std::memmove(window_.data(), window_.data() + keep, had);
        base_ += keep;
        pos_ -= keep;
        // The buffer only grows (a line longer than a piece): its bytes are not cleared for each
        // piece read into it (imgforge_100000_over_fat_walk).
        if (window_.size() < had + piece_) window_.resize(had + piece_);
        const platform::Result<size_t> got = platform::readSome(file_, window_.data() + had, piece_);
        held_ = had + (got ? *got : 0);
        if (!got) failed_ = true;
        text_ = std::string_view(window_.data(), held_);
        return held_ > had;
    }

    std::string_view text_;  // the bytes at hand: from base_ on
    size_t base_ = 0;
    size_t pos_ = 0;
    std::FILE* file_ = nullptr;
    size_t piece_ = 0;
    std::vector<char> window_;  // the first held_ bytes are the window
    size_t held_ = 0;
    bool failed_ = false;
};

void SetHeader(BuildSettings& s, std::string_view key, std::string_view value) {
    const uint32_t number = LayoutNumber(value);
    if (equalIgnoringCase(key, "FileRevision"))
        s.fileRevision = number;
    else if (equalIgnoringCase(key, "DvdRoot"))
        s.dvdRoot.assign(value);
    else if (equalIgnoringCase(key, "Placement"))
        s.placement = value == "beg" ? 1 : 0;
    else if (equalIgnoringCase(key, "UserStart"))
        s.userStart = number;
    else if (equalIgnoringCase(key, "UserAlign"))
        s.userAlign = number;
    else if (equalIgnoringCase(key, "GameShort"))
        CopyField(s.gameShort, sizeof s.gameShort, value);
    else if (equalIgnoringCase(key, "Company"))
        CopyField(s.company, sizeof s.company, value);
    else if (equalIgnoringCase(key, "DiskNumber"))
        s.diskNumber = static_cast<uint8_t>(number);
    else if (equalIgnoringCase(key, "GameVersion"))
        s.gameVersion = static_cast<uint8_t>(number);
    else if (equalIgnoringCase(key, "Streaming"))
        s.streaming = value == "on" ? 1 : 0;
    else if (equalIgnoringCase(key, "GameName"))
        CopyField(s.gameName, sizeof s.gameName - 1, value), s.gameName[63] = 0;
    else if (equalIgnoringCase(key, "GameApp"))
        s.gameApp.assign(value);
    else if (equalIgnoringCase(key, "FstStart"))
        s.fstStart = number;
    else if (equalIgnoringCase(key, "FstMaxLen"))
        s.fstMaxLen = number;
    else if (equalIgnoringCase(key, "FstEndAddress"))
        s.fstEndAddress = number;
    else if (equalIgnoringCase(key, "DvdFillByte"))
        s.dvdFillByte = static_cast<uint8_t>(number);
}

// Reads "key=value" lines until a line without "=", which is left for the section search.
template <typename Apply>
void ReadKeyLines(Cursor& cursor, Apply apply) {
    std::string_view line;
    size_t start = 0;
    while (cursor.Line(line, start)) {
        size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            cursor.Rewind(start);
            return;
        }
        apply(line.substr(0, equals), line.substr(equals + 1));
    }
}

void ReadUserFiles(Cursor& cursor, DiscFileList& files) {
    std::string_view line;
    size_t start = 0;
    while (cursor.Line(line, start)) {
        if (std::all_of(line.begin(), line.end(), isSpace)) continue;  // blank lines hold no entry
        std::string_view fields[4];
        size_t count = 0, pos = 0;
        // Fields are split at commas; a run of commas separates like one. The name, the long field,
        // is found with one search; the numbers after it are a byte or two each and are read a byte
        // at a time (imgforge_100000_over_fat_walk).
        while (pos < line.size() && line[pos] == ',') ++pos;
        if (pos == line.size()) continue;
        const size_t nameEnd = std::min(line.find(',', pos), line.size());
        fields[count++] = line.substr(pos, nameEnd - pos);
        pos = nameEnd;
        while (count < 4) {
            while (pos < line.size() && line[pos] == ',') ++pos;
            if (pos == line.size()) break;
            const size_t from = pos;
            while (pos < line.size() && line[pos] != ',') ++pos;
            fields[count++] = line.substr(from, pos - from);
        }
        // The record is the list's from the moment it is added. Made by DiscFile's constructor alone
        // (no clearing of the whole record first), like every record the builder makes.
        std::unique_ptr<MappedDiscFile> entry(new MappedDiscFile);
        entry->SetName(fields[0]);
        if (count > 1) entry->length = DecimalField(fields[1]);
        if (count > 2) entry->handEdit = DecimalField(fields[2]) != 0 ? 1 : 0;
        if (count > 3) entry->alignment = DecimalField(fields[3]);
        files.Add(entry.release());
    }
}

}  // namespace

std::string TextModeLines(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    size_t from = 0;
    for (size_t cr = bytes.find('\r'); cr != std::string_view::npos; cr = bytes.find('\r', cr + 1)) {
        if (cr + 1 < bytes.size() && bytes[cr + 1] == '\n') {
            text.append(bytes.substr(from, cr - from));
            from = cr + 1;  // the line feed stays
        }
    }
    text.append(bytes.substr(from));
    return text;
}

uint32_t LayoutNumber(std::string_view value) {
    // As a hexadecimal scan would: "0x1F" is 31; "1x5" stops at the x and is 1.
    if (value.size() >= 2 && value[1] == 'x') return ParseHexadecimal(value, value[0] == '0' ? 2 : 0);
    return DecimalField(value);
}

uint32_t DecimalField(std::string_view value) {
    // Most fields of the user-file lines are one digit (imgforge_100000_over_fat_walk); one other
    // character (a blank or a sign alone) gives 0.
    if (value.size() == 1) {
        const auto digit = static_cast<unsigned>(static_cast<unsigned char>(value[0]) - '0');
        return digit <= 9 ? digit : 0;
    }
    size_t pos = 0;
    while (pos < value.size() && isSpace(value[pos])) ++pos;
    bool negative = false;
    if (pos < value.size() && (value[pos] == '-' || value[pos] == '+')) negative = value[pos++] == '-';
    uint32_t magnitude = ParseDecimal(value, pos);
    return negative ? static_cast<uint32_t>(0u - magnitude) : magnitude;
}

namespace {

void ReadSections(Cursor& cursor, BuildSettings& settings, AlignmentTable& alignments, DiscFileList& files) {
    enum class Section { Header, UserFiles, Alignments };
    while (true) {
        const std::string_view word = cursor.Word();
        if (word.empty()) return;
        if (word.front() != '[') continue;
        const Section section = word == "[General]" || word == "[DiskID]" || word == "[BB2]" ? Section::Header
                                : word == "[UserFiles]"                                      ? Section::UserFiles
                                                                                             : Section::Alignments;
        cursor.SkipOne();  // the line end after the section word
        if (section == Section::Header) {
            ReadKeyLines(cursor,
                         [&](std::string_view key, std::string_view value) { SetHeader(settings, key, value); });
        } else if (section == Section::UserFiles) {
            ReadUserFiles(cursor, files);
            return;
        } else {
            ReadKeyLines(cursor, [&](std::string_view key, std::string_view value) {
                alignments.Add(std::string(key), LayoutNumber(value));
            });
        }
    }
}

}  // namespace

void ReadLayout(std::string_view text, BuildSettings& settings, AlignmentTable& alignments, DiscFileList& files) {
    Cursor cursor(text);
    ReadSections(cursor, settings, alignments, files);
}

bool ReadLayoutFile(std::FILE* file, BuildSettings& settings, AlignmentTable& alignments, DiscFileList& files,
                    size_t pieceBytes) {
    Cursor cursor(file, pieceBytes);
    ReadSections(cursor, settings, alignments, files);
    return !cursor.Failed();
}

}  // namespace imagebuild
