#include "settings/hivekit.h"

#include "platform/drives/fixed_drive.h"
#include "settings/hivekit_strings.h"

#include "common/kit_registry_names.h"
#include "platform/drives/drive_table.h"
#include "platform/drives/path_convert.h"
#include "platform/module/string_table.h"
#include "platform/settings/settings_store.h"
#include "platform/text/ascii.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace hivekit {

namespace fs = std::filesystem;

namespace {

// Every value the tool handles fits 259 characters, as a 260-byte buffer holds.
constexpr std::size_t kValueBufferSize = 260;
// Command names and date texts: at most 31 characters.
constexpr std::size_t kShortTextSize = 32;

std::string Text(unsigned id) { return platform::ownStringTable().text(id); }

std::string RegistryName(unsigned id) {
    const char* name = KitRegistryName(id);
    return name != nullptr ? name : "";
}

void Message(unsigned id, ...) {
    const std::string format = Text(id);
    va_list args;
    va_start(args, id);
    std::vfprintf(stderr, format.c_str(), args);
    va_end(args);
}

// The hive files met too large to be read, each named once.
using TooLargeHives = std::vector<std::string>;

// Reads a string value (reading never needs more than read access); false, with value empty, when
// the key or the value is missing, the value is no string or it has 260 characters or more. A hive
// whose file is too large to be read is added to `tooLarge`.
bool ReadSetting(platform::Hive hive, const std::string& key, const std::string& name, std::string& value,
                 TooLargeHives* tooLarge = nullptr) {
    const platform::SettingsStore store;
    const platform::Status read = store.readString(hive, key, name, value, kValueBufferSize);
    if (read == platform::StatusCode::Ok) {
        return true;
    }
    if (read == platform::StatusCode::HiveTooLarge && tooLarge != nullptr) {
        const std::string file = store.hiveFile(hive);
        if (std::find(tooLarge->begin(), tooLarge->end(), file) == tooLarge->end()) {
            tooLarge->push_back(file);
        }
    }
    value.clear();
    return false;
}

// Stores a value as an expandable string, creating the key; any failure gives message 5, then the
// store's own words for why on a line of their own.
bool WriteSetting(platform::Hive hive, const std::string& key, const std::string& name, const std::string& value) {
    platform::SettingsStore store;
    const platform::Status written = store.writeString(hive, key, name, value, platform::ValueType::ExpandString);
    if (!written) {
        Message(IDS_MSG_SET_FAILED, key.c_str(), name.c_str());
        std::fprintf(stderr, "%s\n", written.describe().c_str());
        return false;
    }
    return true;
}

// Get commands 1, 3, 12, 13, 17.
std::string GetKitValue(unsigned command) {
    unsigned nameId = IDS_REG_INSTALL_PATH;
    switch (command) {
        case IDS_CMD_GET_DVD_ROOT: nameId = IDS_REG_DVD_ROOT_PATH_WITHOUT_DRIVE_LETTER; break;
        case IDS_CMD_GET_DVD_DRIVE_LETTER: nameId = IDS_REG_PC_MOUNTED_DVD_DRIVE_LETTER; break;
        case IDS_CMD_GET_HOST_NAME: nameId = IDS_REG_HOST_NAME; break;
        case IDS_CMD_GET_INSTALL_VERSION: nameId = IDS_REG_VERSION; break;
        default: break;
    }
    const std::string key = RegistryName(IDS_REG_KIT_KEY);
    const std::string name = RegistryName(nameId);
    const bool perUser = command == IDS_CMD_GET_DVD_ROOT || command == IDS_CMD_GET_HOST_NAME;

    std::string value;
    TooLargeHives tooLarge;
    if (!ReadSetting(perUser ? platform::Hive::User : platform::Hive::Machine, key, name, value, &tooLarge)) {
        if (perUser && ReadSetting(platform::Hive::Machine, key, name, value, &tooLarge)) {
            WriteSetting(platform::Hive::User, key, name, value);
        } else {
            Message(IDS_MSG_GET_FAILED, key.c_str(), name.c_str());
        }
    }
    // A hive that could not be read is named; its key may well be there, so "does not exist" would
    // mislead.
    for (const std::string& file : tooLarge) {
        Message(IDS_MSG_HIVE_TOO_LARGE, file.c_str());
    }
    if (value.empty() && tooLarge.empty()) {
        Message(IDS_MSG_NOTHING_TO_GET);
    }
    return value;
}

// Checks a drive: its first character a letter, and that letter a fixed drive. On success drive
// is cut to the letter alone.
bool CheckDrive(std::string& drive) {
    if (drive.empty() || !std::isalpha(static_cast<unsigned char>(drive[0]))) {
        Message(IDS_MSG_DRIVE_NOT_ALPHABETIC);
        return false;
    }
    const std::string withColon = drive.substr(0, 1) + ":";
    if (!platform::isFixedDrive(drive[0], platform::DriveTable::load())) {
        Message(IDS_MSG_DRIVE_NOT_FIXED, withColon.c_str());
        return false;
    }
    drive.resize(1);
    return true;
}

// The components of a backslash-separated path with "." dropped and ".." going up one level, but
// never above the root; the path unchanged when it holds neither.
std::string WithoutDotComponents(const std::string& path) {
    std::vector<std::string> parts;
    bool dotted = false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string part = path.substr(start, end - start);
        if (part == "." || part == "..") {
            dotted = true;
            if (part == ".." && !parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty()) {
            parts.push_back(part);
        }
        start = end + 1;
    }
    if (!dotted) {
        return path;
    }
    std::string joined = "\\";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        joined += (i > 0 ? "\\" : "") + parts[i];
    }
    return joined;
}

// Command 2's path: made on the emulation drive if needed; the stored form has neither the drive
// letter nor a leading backslash. False (after its message) when the drive or the directory fails.
bool PrepareDvdRoot(std::string& path) {
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    std::string drive = GetKitValue(IDS_CMD_GET_DVD_DRIVE_LETTER);
    if (!CheckDrive(drive)) {
        return false;
    }
    if (path.empty() || path[0] != '\\') {
        path.insert(path.begin(), '\\');
    }
    // Inside the drive: ".." stops at the drive's root, here and in the stored value.
    path = WithoutDotComponents(path);
    const std::string fullPath = drive + ":" + path;

    const platform::NativePath native = platform::toNativePath(fullPath);
    bool ready = false;
    if (native) {
        std::error_code error;
        if (fs::exists(native.path, error)) {
            ready = fs::is_directory(native.path, error);  // a file in the way is no DVD root
        } else {
            fs::create_directories(native.path, error);
            ready = !error && fs::is_directory(native.path, error);
        }
    }
    if (!ready) {
        Message(IDS_MSG_DVD_PATH_NOT_CREATED, fullPath.c_str());
        return false;
    }
    const std::size_t first = path.find_first_not_of('\\');
    path = first == std::string::npos ? std::string() : path.substr(first);
    return true;
}

void SetCommand(unsigned command, int argc, char** argv) {
    // An argument of 260 characters or more does not fit the tool's buffers: it counts as missing.
    const bool hasArgument = argc >= 2 && std::strlen(argv[1]) < kValueBufferSize;
    if (!hasArgument) {
        std::string name = Text(command);
        if (name.size() >= kShortTextSize) {
            name.resize(kShortTextSize - 1);
        }
        const unsigned usage = command == IDS_CMD_SET_DVD_ROOT           ? IDS_MSG_USAGE_RELATIVE_PATH
                               : command == IDS_CMD_SET_DVD_DRIVE_LETTER ? IDS_MSG_USAGE_DRIVE
                                                                         : IDS_MSG_USAGE_HOST_NAME;
        Message(usage, name.c_str());
        return;
    }
    std::string argument = argv[1];
    const std::string key = RegistryName(IDS_REG_KIT_KEY);
    if (command == IDS_CMD_SET_DVD_ROOT) {
        if (PrepareDvdRoot(argument)) {
            WriteSetting(platform::Hive::User, key, RegistryName(IDS_REG_DVD_ROOT_PATH_WITHOUT_DRIVE_LETTER), argument);
        }
    } else if (command == IDS_CMD_SET_DVD_DRIVE_LETTER) {
        if (CheckDrive(argument)) {
            WriteSetting(platform::Hive::Machine, key, RegistryName(IDS_REG_PC_MOUNTED_DVD_DRIVE_LETTER), argument);
        }
    } else {
        WriteSetting(platform::Hive::User, key, RegistryName(IDS_REG_HOST_NAME), argument);
    }
}

bool ToolFileExists(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    const platform::NativePath native = platform::toNativePath(path);
    std::error_code error;
    // A directory, or anything else but a regular file, is no tool's file.
    return native && fs::is_regular_file(native.path, error);
}

// True when the first date wins: equal texts, or at the first difference the first date's character
// is the greater as a signed 8-bit number.
bool FirstDateWins(const std::string& first, const std::string& second) {
    for (std::size_t i = 0;; ++i) {
        const signed char a = static_cast<signed char>(i < first.size() ? first[i] : '\0');
        const signed char b = static_cast<signed char>(i < second.size() ? second[i] : '\0');
        if (a != b) {
            return a > b;
        }
        if (a == '\0') {
            return true;
        }
    }
}

// Commands 18, 19, 20, 24.
std::string GetToolPath(unsigned command) {
    struct Pair {
        unsigned command;
        unsigned firstPath, firstDate, secondPath, secondDate;
    };
    static constexpr Pair kPairs[] = {
        {IDS_CMD_GET_MAKE_BXE_PATH, IDS_REG_KVX_MAKEBXE_PATH, IDS_REG_KVX_MAKEBXE_DATE, IDS_REG_KZM_MAKEBXE_PATH,
         IDS_REG_KZM_MAKEBXE_DATE},
        {IDS_CMD_GET_APP_LOADER_PATH, IDS_REG_KVX_APPLOADER_PATH, IDS_REG_KVX_APPLOADER_DATE,
         IDS_REG_KZM_APPLOADER_PATH, IDS_REG_KZM_APPLOADER_DATE},
        {IDS_CMD_GET_TAP_PATH, IDS_REG_KVX_TAP_PATH, IDS_REG_KVX_TAP_DATE, IDS_REG_PW_TAP_PATH, IDS_REG_PW_TAP_DATE},
        {IDS_CMD_GET_YKW2COMM_PATH, IDS_REG_KVX_YKW2COMM_PATH, IDS_REG_KVX_YKW2COMM_DATE, IDS_REG_PW_YKW2COMM_PATH,
         IDS_REG_PW_YKW2COMM_DATE},
    };
    Pair pair = kPairs[0];
    for (const Pair& p : kPairs) {
        if (p.command == command) {
            pair = p;
        }
    }
    const std::string key = RegistryName(IDS_REG_TOOLS_KEY);
    std::string first;
    std::string second;
    ReadSetting(platform::Hive::Machine, key, RegistryName(pair.firstPath), first);
    ReadSetting(platform::Hive::Machine, key, RegistryName(pair.secondPath), second);
    if (first.empty() && second.empty()) {
        Message(IDS_MSG_NEITHER_EXISTS, RegistryName(pair.firstPath).c_str(), RegistryName(pair.secondPath).c_str());
        return {};
    }
    const bool firstExists = ToolFileExists(first);
    const bool secondExists = ToolFileExists(second);
    if (!firstExists) {
        return second;
    }
    if (!secondExists) {
        return first;
    }
    std::string firstDate;
    std::string secondDate;
    ReadSetting(platform::Hive::Machine, key, RegistryName(pair.firstDate), firstDate);
    ReadSetting(platform::Hive::Machine, key, RegistryName(pair.secondDate), secondDate);
    firstDate.resize(std::min(firstDate.size(), kShortTextSize - 1));
    secondDate.resize(std::min(secondDate.size(), kShortTextSize - 1));
    return FirstDateWins(firstDate, secondDate) ? first : second;
}

}  // namespace

std::string HivekitBaseName(const std::string& programName) {
    std::string name = programName;
    const std::size_t colon = name.find(':');
    if (colon != std::string::npos) {
        name[colon] = '\\';
    }
    const std::size_t separator = name.find_last_of("\\/");
    if (separator != std::string::npos) {
        name = name.substr(separator + 1);
    }
    name = name.substr(0, name.find('.'));
    platform::ascii::lowerInPlace(name);
    return name;
}

int RunHivekit(int argc, char** argv) {
    const std::string programName = argc > 0 && argv[0] != nullptr ? argv[0] : "";
    if (programName.size() >= kValueBufferSize) {
        Message(IDS_MSG_NO_SUCH_EXECUTABLE, programName.c_str());
        return 0;
    }
    const std::string base = HivekitBaseName(programName);
    static constexpr unsigned kCommandOrder[] = {
        IDS_CMD_GET_DVD_ROOT,         IDS_CMD_SET_DVD_ROOT,        IDS_CMD_GET_DVD_DRIVE_LETTER,
        IDS_CMD_SET_DVD_DRIVE_LETTER, IDS_CMD_GET_HOST_NAME,       IDS_CMD_SET_HOST_NAME,
        IDS_CMD_GET_INSTALL_PATH,     IDS_CMD_GET_INSTALL_VERSION, IDS_CMD_GET_MAKE_BXE_PATH,
        IDS_CMD_GET_APP_LOADER_PATH,  IDS_CMD_GET_TAP_PATH,        IDS_CMD_GET_YKW2COMM_PATH,
    };
    unsigned command = 0;
    for (unsigned id : kCommandOrder) {
        if (HivekitBaseName(Text(id)) == base) {
            command = id;
            break;
        }
    }
    std::string result;
    switch (command) {
        case 0: Message(IDS_MSG_NO_SUCH_EXECUTABLE, base.c_str()); return 0;
        case IDS_CMD_SET_DVD_ROOT:
        case IDS_CMD_SET_DVD_DRIVE_LETTER:
        case IDS_CMD_SET_HOST_NAME: SetCommand(command, argc, argv); break;
        case IDS_CMD_GET_MAKE_BXE_PATH:
        case IDS_CMD_GET_APP_LOADER_PATH:
        case IDS_CMD_GET_TAP_PATH:
        case IDS_CMD_GET_YKW2COMM_PATH: result = GetToolPath(command); break;
        default: result = GetKitValue(command); break;
    }
    std::fputs(result.c_str(), stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace hivekit
