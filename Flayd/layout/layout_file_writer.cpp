#include "Flayd/layout/layout_file_writer.h"

#include "platform/text/ascii.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace vxq {

namespace fs = std::filesystem;

namespace {

void AppendDecimal(std::string& out, int value) {
    char digits[16];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

void AppendHex(std::string& out, std::uint32_t value) {
    char digits[16];
    auto result = std::to_chars(digits, digits + sizeof digits, value, 16);
    for (char* p = digits; p != result.ptr; ++p) *p = platform::ascii::toUpper(*p);
    out += "0x";
    out.append(digits, result.ptr);
}

// Opens a new file with a unique name that begins with "KVX" in directory; null when none can be
// made.
std::FILE* CreateTemporaryBeside(const fs::path& directory, std::string& name) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kLetters) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string leaf = "KVX";
        for (int i = 0; i < 6; ++i) leaf += kLetters[pick(random)];
        leaf += ".tmp";
        name = (directory / leaf).string();
        // "x": created exclusively, never an existing file or a link planted under that name.
        if (std::FILE* file = std::fopen(name.c_str(), "wbx")) return file;
        std::error_code error;
        if (!fs::exists(fs::symlink_status(name, error))) return nullptr;  // not a name clash
    }
    return nullptr;
}

}  // namespace

void AppendHeaderSections(std::string& out, const HeaderField* fields) {
    for (int i = 0; i < HeaderFieldCount; ++i) {
        const HeaderField& field = fields[i];
        if (i == 0 || std::strcmp(field.section, fields[i - 1].section) != 0) {
            out += "\r\n[";
            out += field.section;
            out += "]\r\n";
        }
        out += field.key;
        out += '=';
        switch (field.type) {
            case HeaderFieldBool: out += HeaderBoolText(i, field.currentValue.flag); break;
            case HeaderFieldString: out += field.currentValue.text ? field.currentValue.text : ""; break;
            default: AppendHex(out, field.currentValue.number); break;
        }
        out += "\r\n";
    }
}

void AppendAlignmentLine(std::string& out, const FileAlignmentRecord& record) {
    out += record.extension;
    out += '=';
    AppendDecimal(out, record.alignment);
    out += "\r\n";
}

void AppendUserFileLine(std::string& out, const UserFileRecord& record) {
    out += record.path;
    out += ',';
    AppendDecimal(out, record.length);
    out += record.handEdited ? ",1," : ",0,";
    AppendDecimal(out, record.alignment);
    out += "\r\n";
}

bool ReplaceFileAtomically(const std::string& path, const std::string& text) {
    if (path.empty()) return false;
    std::error_code error;
    fs::path destination = path;
    // A link keeps pointing at the layout file: the file it names is replaced.
    if (fs::is_symlink(fs::symlink_status(destination, error))) {
        fs::path target = fs::canonical(destination, error);
        if (error) return false;
        destination = target;
    }
    fs::path directory = destination.parent_path();
    if (directory.empty()) directory = ".";

    std::string temporary;
    std::FILE* file = CreateTemporaryBeside(directory, temporary);
    if (file == nullptr) return false;
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    written = std::fflush(file) == 0 && written;
    written = std::fclose(file) == 0 && written;
    if (written) {
        const fs::file_status old = fs::status(destination, error);
        if (!error && fs::exists(old)) fs::permissions(temporary, old.permissions(), error);
        written = std::rename(temporary.c_str(), destination.c_str()) == 0;
    }
    if (!written) std::remove(temporary.c_str());
    return written;
}

}  // namespace vxq
