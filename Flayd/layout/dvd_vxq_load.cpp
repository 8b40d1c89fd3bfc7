// Reading the layout description file.

#include "Flayd/layout/dvd_vxq.h"

#include "Flayd/layout/layout_list_reader.h"
#include "Flayd/layout/user_file_path.h"
#include "platform/base/read_file.h"
#include "platform/ini/ini_profile.h"
#include "platform/text/ascii.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace vxq {

namespace fs = std::filesystem;

namespace {

// Size of the buffer each header value is read into; sizeof text passes it to getProfileString as
// the limit.
constexpr std::size_t kProfileTextSize = 260;

// Receives the list reader's callbacks during one Load: alignments go to the description,
// user-file entries to the array and progress to pcb. It holds references, so it must not outlive
// that Load call.
class LoadListHandler : public LayoutListHandler {
public:
    LoadListHandler(DvdVXQ& description, UserFileArray& list, MessageCallback cb, ProgressCallback pcb, void* ud,
                    std::uint64_t fileSize)
        : description_(description), list_(list), cb_(cb), pcb_(pcb), ud_(ud), fileSize_(fileSize) {}

    void OnAlignment(const std::string& extension, int alignment) override {
        description_.SetFileAlignment(extension.c_str(), alignment);
    }

    void OnUserFile(const UserFileText& entry, bool valid) override {
        // An entry that fails to parse, or that AddOrUpdate refuses, is reported through cb with
        // level 1 and dropped, and the load goes on.
        if (!valid || !list_.AddOrUpdate(entry.path.c_str(), entry.length, entry.handEdited, entry.alignment)) {
            if (cb_) cb_(ud_, 1, "\nInvalid Userfile file: %s", entry.path.c_str());
        }
    }

    void OnProgress(std::uint64_t consumed) override {
        if (pcb_ == nullptr || fileSize_ == 0) return;
        // Share of the file consumed: 32768 of 65536 bytes gives 50. A file that grew while being
        // read can give more than 100, which is reported as 100.
        const int percent = static_cast<int>((consumed * 100) / fileSize_);
        // Only a change is reported, and never 0. Because lastPercent_ starts at 1, a first value
        // of 1 does not repeat Load's own pcb(ud, 1).
        if (percent != lastPercent_ && percent >= 1) pcb_(ud_, percent > 100 ? 100 : percent);
        lastPercent_ = percent;
    }

private:
    DvdVXQ& description_;
    UserFileArray& list_;
    MessageCallback cb_;
    ProgressCallback pcb_;
    void* ud_;
    std::uint64_t fileSize_;
    int lastPercent_ = 1;
};

}  // namespace

// Reads the header fields in table order from the profile file, with each field's current value as
// the default, so a missing key keeps the value the description already has. It stops at a bad
// revision or an unusable DVD root with errorCode set, and the fields read before that stay
// stored.
bool DvdVXQ::ReadLayoutHeader(const char* file) {
    char text[kProfileTextSize];
    for (int i = 0; i < HeaderFieldCount; ++i) {
        const HeaderField& field = fields[i];
        switch (field.type) {
            case HeaderFieldByte:
            case HeaderFieldShort:
            case HeaderFieldLong: {
                const std::uint32_t value = platform::getProfileInt(field.section, field.key,
                                                                    static_cast<int>(field.currentValue.number), file);
                StoreNumberField(i, value);
                if (i == FieldFileRevision &&
                    GetNumberField(i) != (static_cast<std::uint32_t>(GetSupportedFileRevision()) & 0xFFu)) {
                    errorCode = LayoutErrorBadRevision;
                    return false;
                }
                break;
            }
            case HeaderFieldBool: {
                const char* trueText = HeaderBoolText(i, true);
                // The default is the text of the current flag. The flag becomes true only when the
                // text read equals the true text ignoring case, so any other text, such as "yes",
                // makes it false.
                platform::getProfileString(field.section, field.key, HeaderBoolText(i, field.currentValue.flag), text,
                                           sizeof text, file);
                StoreFlagField(i, platform::ascii::equalIgnoringCase(text, trueText));
                break;
            }
            case HeaderFieldString: {
                platform::getProfileString(field.section, field.key, field.currentValue.text.c_str(), text, sizeof text,
                                           file);
                if (i == FieldDvdRoot) {
                    // Compared ignoring case, so "C:\DVDRoot" against "c:\dvdroot" is no change.
                    // The flag is only ever set here, never cleared.
                    if (!platform::ascii::equalIgnoringCase(text, field.currentValue.text)) dvdRootChanged = true;
                    StoreTextField(i, text);
                    // The cached native root belongs to the old text, so it is invalidated before
                    // the directory check.
                    nativeRootValid = false;
                    // The new root is stored before this check, so after a failing return the
                    // description holds the unusable root.
                    if (!IsEnterableDirectory(text)) {
                        errorCode = LayoutErrorBadDvdRoot;
                        return false;
                    }
                } else {
                    StoreTextField(i, text);
                }
                break;
            }
        }
    }
    return true;
}

// A null path returns success without reading anything, although modified has already been
// cleared. The header is read before the list file is opened, and user files missing under the new
// root are dropped before any list line is read.
bool DvdVXQ::Load(const char* path, bool reset, MessageCallback cb, ProgressCallback pcb, void* ud) {
    modified = false;
    if (path == nullptr) return true;
    if (reset) ResetToDefaults();
    if (pcb) pcb(ud, 1);

    SetLoadPath(path);
    // What the load lists and finds is what the entries are until the next pass.
    userFiles.BeginCheckPass();
    const std::string native = NativeFilePath(path);
    if (!ReadLayoutHeader(native.c_str())) return false;

    // Entries whose files are gone from the DVD root now in force leave without a report.
    nativeRootValid = false;
    DropMissingUserFiles(nullptr, nullptr);

    // A directory or anything else but a regular file cannot be opened for reading.
    platform::Result<std::FILE*> opened = platform::openForReading(native);
    if (!opened) {
        errorCode = LayoutErrorCannotOpen;
        return false;
    }
    std::FILE* file = *opened;
    std::error_code error;
    // When the size cannot be read, 0 goes to the handler, which then reports no progress.
    const std::uint64_t size = fs::file_size(native, error);

    LoadListHandler handler(*this, userFiles, cb, pcb, ud, error ? 0 : size);
    LayoutListReader reader(handler);
    // BeginBatch and EndBatch bracket every Feed and Finish call, and EndBatch also runs after a
    // read error.
    userFiles.BeginBatch();
    char chunk[65536];
    bool readFailed = false;
    for (;;) {
        const platform::Result<std::size_t> got = platform::readSome(file, chunk, sizeof chunk);
        if (!got) {
            readFailed = true;  // a read error is no end of the file: the load fails
            break;
        }
        if (*got == 0) break;
        reader.Feed(chunk, *got);
    }
    // After a read error Finish is skipped, so a partly read last line is never handled.
    if (!readFailed) reader.Finish();
    userFiles.EndBatch();
    std::fclose(file);
    // Entries added before the read error stay in the list; only the answer reports the failure.
    if (readFailed) {
        errorCode = LayoutErrorCannotOpen;
        return false;
    }
    if (pcb) pcb(ud, 100);
    return true;
}

}  // namespace vxq
