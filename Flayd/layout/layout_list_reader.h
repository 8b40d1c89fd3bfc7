#pragma once

// The reader of the list part of a layout description file: the [FileAlignment] lines
// ("ext=number") and the [UserFiles] lines ("path,length,mark,alignment"). Text is fed in pieces;
// every line is bounded, so a corrupt or hostile file is read without overflow.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vxq {

// The fields of a user-file text, split at commas (a run of commas is one separator).
struct UserFileText {
    std::string path;
    int length = 0;
    bool handEdited = false;
    int alignment = 0;
};

// Splits a user-file text. False when the path is empty, longer than a user-file path may be, or
// holds a character no path holds (a zero byte).
bool ParseUserFileText(std::string_view text, UserFileText& out);

// An alignment or number field: read as hexadecimal after "0x" and as decimal; the hexadecimal
// reading counts when it is above 0. Values saturate at 32 bits.
int ParseAlignmentField(std::string_view text);
// A decimal field as atoi reads it (leading blanks, a sign, digits), kept to 32 bits.
int ParseDecimalField(std::string_view text);

class LayoutListHandler {
public:
    virtual void OnAlignment(const std::string& extension, int alignment) = 0;
    // A user-file line; valid is false when its fields cannot make an entry (path.empty() or too long).
    virtual void OnUserFile(const UserFileText& entry, bool valid) = 0;
    // The number of bytes taken in so far.
    virtual void OnProgress(std::uint64_t /*consumed*/) {}

protected:
    ~LayoutListHandler() = default;
};

class LayoutListReader {
public:
    // Lines longer than this are cut; the rest of such a line is passed over.
    static constexpr std::size_t kMaxLineLength = 4096;

    explicit LayoutListReader(LayoutListHandler& handler) : handler_(handler) {}

    void Feed(const char* data, std::size_t size);
    // Reads a last line that has no line end.
    void Finish();

private:
    enum class Mode { None, Alignments, UserFiles };

    void HandleLine(std::string_view line);

    LayoutListHandler& handler_;
    Mode mode_ = Mode::None;
    std::string line_;
    bool lineCut_ = false;
    std::uint64_t consumed_ = 0;
};

}  // namespace vxq
