// Carrying out a command file: the section "CommandLine" with header values under their long or
// two-letter keys and the numbered lists fa<n>, uf<n> and rm<n>.

#include "Flayd/layout/dvd_vxq.h"

#include "Flayd/layout/layout_list_reader.h"
#include "Flayd/layout/user_file_path.h"
#include "common/ini_helpers.h"
#include "common/path_helpers.h"
#include "platform/ini/ini_profile.h"
#include "platform/text/ascii.h"

#include <string>

namespace vxq {

namespace {

constexpr int kProfileTextSize = 260;
constexpr const char kSection[] = "CommandLine";

std::string NumberedKey(const char* stem, int n) { return std::string(stem) + std::to_string(n); }

// "ext,alignment", the whole value or the extension alone in double quotes. False when the value
// names no extension.
bool SplitAlignmentValue(std::string_view value, std::string& extension, int& alignment) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    const std::size_t comma = value.find(',');
    std::string_view head = value.substr(0, comma);
    std::string_view rest = comma == std::string_view::npos ? std::string_view() : value.substr(comma);
    while (!rest.empty() && rest.front() == ',') rest.remove_prefix(1);
    if (head.size() >= 2 && head.front() == '"' && head.back() == '"') head = head.substr(1, head.size() - 2);
    if (head.empty() || head == "\"" || head.size() > kMaxUserPathLength) return false;
    extension = std::string(head);
    alignment = ParseAlignmentField(rest);
    return true;
}

}  // namespace

bool DvdVXQ::ReadCommandHeader(const platform::ProfileFile& file) {
    const HeaderField* commandKeys = HeaderCommandKeys();
    char text[kProfileTextSize];
    for (int i = 0; i < HeaderFieldCount; ++i) {
        const HeaderField& field = fields[i];
        const char* shortKey = commandKeys[i].key;
        switch (field.type) {
            case HeaderFieldByte:
            case HeaderFieldShort:
            case HeaderFieldLong:
                StoreNumberField(
                    i, static_cast<std::uint32_t>(ReadIniInt(file, kSection, field.key,
                                                             static_cast<int>(field.currentValue.number), shortKey)));
                break;
            case HeaderFieldBool:
                ReadIniString(file, kSection, field.key, HeaderBoolText(i, field.currentValue.flag), text, sizeof text,
                              shortKey);
                StoreFlagField(i, platform::ascii::equalIgnoringCase(text, HeaderBoolText(i, true)));
                break;
            case HeaderFieldString:
                ReadIniString(file, kSection, field.key, field.currentValue.text.c_str(), text, sizeof text, shortKey);
                if (i == FieldDvdRoot && !platform::ascii::equalIgnoringCase(text, field.currentValue.text)) {
                    StoreTextField(i, text);
                    nativeRootValid = false;
                    if (!IsEnterableDirectory(text)) {
                        errorCode = LayoutErrorBadDvdRoot;
                        return false;
                    }
                    dvdRootChanged = true;
                } else {
                    StoreTextField(i, text);
                }
                break;
        }
    }
    return true;
}

bool DvdVXQ::ApplyCommandFile(const char* path, bool reset, MessageCallback cb, ProgressCallback pcb, void* ud) {
    modified = false;
    if (reset) ResetToDefaults();
    if (pcb) pcb(ud, 1);
    // The file is read once; its numbered lists can be long.
    const platform::ProfileFile file(NativeFilePath(path).c_str());
    if (!ReadCommandHeader(file)) return false;
    if (pcb) pcb(ud, 33);
    if (!dvdRootChanged) userFiles.RemoveAll();

    char value[kProfileTextSize];
    for (int n = 0;; ++n) {
        ReadIniString(file, kSection, NumberedKey("fa", n).c_str(), "", value, sizeof value,
                      NumberedKey("FileAlignment", n).c_str());
        if (value[0] == '\0') break;
        std::string extension;
        int alignment = 0;
        if (SplitAlignmentValue(value, extension, alignment)) SetFileAlignment(extension.c_str(), alignment);
    }
    if (pcb) pcb(ud, 66);

    nativeRootValid = false;
    const std::string where = NativeDvdRoot();
    // The DVD root is listed once for all the paths that are not where they are said to be.
    TreeSearch search(where);
    // And the paths found are held to it in one pass, resolved once.
    userFiles.BeginRootPass();
    for (int n = 0;; ++n) {
        ReadIniString(file, kSection, NumberedKey("uf", n).c_str(), "", value, sizeof value,
                      NumberedKey("UserFiles", n).c_str());
        if (value[0] == '\0') break;
        UserFileText entry;
        const bool valid = ParseUserFileText(value, entry);
        const std::string stored = StoredUserPath(entry.path);
        if (!valid || !UserPathStaysInside(stored)) {
            if (cb) cb(ud, 1, "\nInvalid Userfile file: %s", entry.path.c_str());
            continue;
        }
        unsigned size = 0;
        std::string name = stored;
        for (char& c : name) {
            if (c == '\\') c = '/';
        }
        if (where.empty() || !search.Find(name, &size)) {
            if (cb) cb(ud, 1, "User file pathname not found in DVD Root directory: \"%s\"\n", entry.path.c_str());
            continue;
        }
        // An entry not edited by hand takes the size of the file that the DVD root holds there,
        // read where the path was held to the root.
        if (!entry.handEdited) entry.length = static_cast<int>(size);
        if (!userFiles.AddOrUpdate(stored.c_str(), entry.length, entry.handEdited, entry.alignment, -1,
                                   !entry.handEdited)) {
            if (cb) cb(ud, 1, "\nInvalid Userfile file: %s", entry.path.c_str());
        }
    }
    userFiles.EndRootPass();

    for (int n = 0;; ++n) {
        ReadIniString(file, kSection, NumberedKey("rm", n).c_str(), "", value, sizeof value, nullptr);
        if (value[0] == '\0') break;
        if (!RemoveUserFile(value)) {
            if (cb) cb(ud, 1, "Cannot remove User file from list: \"%s\"\n", value);
        }
    }
    userFiles.RemoveDuplicates();
    if (pcb) pcb(ud, 100);
    return true;
}

}  // namespace vxq
