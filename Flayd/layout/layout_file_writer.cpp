#include "Flayd/layout/layout_file_writer.h"

#include "platform/text/ascii.h"
#include "platform/tmpfile/atomic_replace.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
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
    char digits[16]{};
    auto result = std::to_chars(digits, digits + sizeof digits, value, 16);
    for (char* p = digits; p != result.ptr; ++p) *p = platform::ascii::toUpper(*p);
    out += "0x";
    out.append(digits, result.ptr);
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
            case HeaderFieldString: out += field.currentValue.text; break;
            default: AppendHex(out, field.currentValue.number); break;
        }
        out += "\r\n";
    }
}

void AppendAlignmentLine(std::string& out, const FileAlignmentRecord& record) {
    out += record.extension.get();
    out += '=';
    AppendDecimal(out, record.alignment);
    out += "\r\n";
}

void AppendUserFileLine(std::string& out, const UserFileRecord& record) {
    out += record.path.get();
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
    // A layout its owner has made read-only is kept, whoever saves (root too): the rename would
    // replace it all the same.
    const fs::file_status standing = fs::status(destination, error);
    if (fs::exists(standing) && (standing.permissions() & fs::perms::owner_write) == fs::perms::none) return false;
    // The temporary file is made beside the destination (so that the rename replaces it) with the
    // prefix "KVX", fsync'ed before the rename and the directory after it: a power cut leaves the
    // old file or the new one.
    return platform::atomicReplace(destination.string(), text, platform::ReplaceOptions::withTempPrefix("KVX")).ok();
}

}  // namespace vxq
