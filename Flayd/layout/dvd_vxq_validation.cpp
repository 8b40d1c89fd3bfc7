// Validation of a layout description against its DVD root, and the texts of the status bits.

#include "Flayd/layout/dvd_vxq.h"

#include "Flayd/layout/user_file_path.h"
#include "Flayd/layout/vxq_strings.h"
#include "common/path_helpers.h"
#include "platform/text/ascii.h"

#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace vxq {

namespace fs = std::filesystem;

namespace {

bool PathExists(const std::string& native) {
    std::error_code error;
    return !native.empty() && fs::exists(native, error);
}

std::string_view LastComponent(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace

int DvdVXQ::Verify() {
    // The whole check looks at the disc as it is now: the DVD root is converted once and each entry
    // is asked for once, also by the CheckUserFile calls that follow it for the same command.
    nativeRootValid = false;
    userFiles.BeginCheckPass();
    if (CheckDvdRoot() != 0) return LayoutStatusUserFile | LayoutStatusDvdRoot | LayoutStatusGameAppPath;
    int status = CheckGameApp(nullptr);
    for (int i = 0; i < userFiles.GetCount(); ++i) {
        if (CheckUserFile(i, 0) != 0) {
            status |= LayoutStatusUserFile;
            break;
        }
    }
    return status;
}

int DvdVXQ::CheckGameApp(char* scratch) {
    const char* gameApp = GetTextField(FieldGameApp);
    int status = LayoutStatusGameAppNotListed;
    for (int i = 0; i < userFiles.GetCount(); ++i) {
        if (platform::ascii::equalIgnoringCase(LastComponent(userFiles.Record(i)->path.get()), gameApp)) {
            status = 0;
            break;
        }
    }
    nativeRootValid = false;
    checkRoot.reset();  // a check begins: the user files' DVD root is resolved anew
    std::string where = NativeDvdRoot();
    bool found = false;
    if (!where.empty() && gameApp[0] != '\0') {
        std::string name = gameApp;
        for (char& c : name) {
            if (c == '\\') c = '/';
        }
        found = SearchFileInTree(name, where, nullptr, nullptr);
    }
    if (!found) status |= LayoutStatusGameAppPath;
    if (scratch != nullptr) {
        std::strncpy(scratch, where.c_str(), kTextBufferSize - 1);
        scratch[kTextBufferSize - 1] = '\0';
    }
    return status;
}

int DvdVXQ::CheckDvdRoot() {
    std::string text = GetTextField(FieldDvdRoot);
    if (PathExists(NativeDirectoryOf(text.c_str()))) return 0;
    if (!text.empty() && text.back() == '\\') {
        text.pop_back();
        if (PathExists(NativeDirectoryOf(text.c_str()))) return 0;
    }
    return LayoutStatusDvdRoot;
}

int DvdVXQ::CheckUserFile(int index, int /*reserved*/) {
    UserFileRecord* record = index >= 0 ? userFiles.Record(index) : nullptr;
    if (record == nullptr) return LayoutStatusUserFile;
    const std::string& root = NativeDvdRoot();
    // Found or missed in this check pass already (the load's listing, or the verify that ran just
    // now): no second status call.
    const int pass = userFiles.CheckPass();
    if (record->presence == pass || record->presence == -pass) return record->presence > 0 ? 0 : LayoutStatusUserFile;
    if (!checkRoot || checkRoot->given() != root) checkRoot.emplace(root);
    // A user file that leads out of the DVD root counts as missing, and so does one too large for
    // the layout file.
    const platform::Result<platform::confine::InsideEntry> inside = FindInsideDvdRoot(*checkRoot, record->path.get());
    const bool present = inside && LayoutFileHoldsLength(inside->size);
    record->presence = present ? pass : -pass;
    return present ? 0 : LayoutStatusUserFile;
}

const char* DvdVXQ::GetErrorText(int statusBit, bool withArgument) {
    switch (statusBit) {
        case LayoutStatusOk: LoadText(IDS_NO_ERRORS); break;
        case LayoutStatusAppLoaderPath:
            LoadText(withArgument ? IDS_INVALID_APPLOADER_ARG : IDS_INVALID_APPLOADER);
            break;
        case LayoutStatusGameAppPath: LoadText(withArgument ? IDS_INVALID_GAMEAPP_ARG : IDS_INVALID_GAMEAPP); break;
        case LayoutStatusGameAppNotListed:
            LoadText(withArgument ? IDS_GAMEAPP_NOT_LISTED_ARG : IDS_GAMEAPP_NOT_LISTED);
            break;
        case LayoutStatusDvdRoot: LoadText(withArgument ? IDS_INVALID_DVDROOT_ARG : IDS_INVALID_DVDROOT); break;
        case LayoutStatusUserFile: LoadText(withArgument ? IDS_INVALID_USERFILE_ARG : IDS_INVALID_USERFILE); break;
        case LayoutStatusFileRevision: LoadText(withArgument ? IDS_INVALID_REVISION_ARG : IDS_INVALID_REVISION); break;
        default: break;
    }
    return textBuffer.data();
}

}  // namespace vxq
