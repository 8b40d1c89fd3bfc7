#pragma once

// DvdVXQ: one layout description. The header part (DvdHeader), the current and the default
// alignment tables, the user-file list, the cut buffer and the text buffer of message texts.
// Implements the interface's operations on files, lists and validation; the class CreateVXQ
// makes (DvdFileLayoutDescriptorImp) adds the header accessors and the remaining small slots.

#include "Flayd/layout/DvdFileLayoutDescriptor.h"
#include "Flayd/layout/dvd_header.h"
#include "Flayd/layout/file_alignment_array.h"
#include "Flayd/layout/user_file_array.h"

#include <array>
#include <optional>
#include <string>

namespace platform {
class ProfileFile;
}

namespace vxq {

inline constexpr int kTextBufferSize = 260;

class DvdVXQ : public DvdHeader, public DvdFileLayoutDescriptor, public UserFileOwner {
public:
    DvdVXQ();
    ~DvdVXQ() override;

    // Validation.
    int Verify() override;
    int CheckGameApp(char* scratch) override;
    int CheckDvdRoot() override;
    int CheckUserFile(int index, int reserved) override;
    const char* GetErrorText(int statusBit, bool withArgument) override;

    // Files.
    bool Load(const char* path, bool reset, MessageCallback cb, ProgressCallback pcb, void* ud) override;
    bool ApplyCommandFile(const char* path, bool reset, MessageCallback cb, ProgressCallback pcb, void* ud) override;
    bool Save(const char* path, MessageCallback cb, ProgressCallback pcb, void* ud) override;
    void ResetToDefaults() override;
    void StoreAsDefaults() override;

    // Alignment table.
    int GetFileAlignmentCount() override;
    void SetFileAlignment(const char* extension, int alignment) override;
    void GetFileAlignment(int index, const char** extension, int* alignment) override;
    bool FindFileAlignment(const char* extension, int* alignment) override;
    bool RemoveFileAlignment(const char* extension) override;
    bool RemoveFileAlignmentAt(int index) override;

    // User files.
    int ApplyFileAlignment(bool includeHandEdited) override;
    bool SetUserFile(const char* path, int length, bool handEdited, int alignment) override;
    void GetUserFile(int index, const char** path, const char** extension, int* length, bool* handEdited,
                     int* alignment) override;
    bool FindUserFile(const char* path, const char** extension, int* length, bool* handEdited, int* alignment) override;
    bool RemoveUserFile(const char* path) override;
    bool RemoveUserFileAt(int index) override;
    void SortUserFiles(int key) override;
    bool CutUserFile(int index) override;
    bool PasteCutBuffer(int index, bool before) override;
    void MoveUserFiles(int target, const int* indices, int count) override;

    // UserFileOwner.
    const std::string& NativeDvdRoot() override;
    int GetAlignmentForExtension(const char* extension) override;
    int GetUserAlignValue() override { return static_cast<int>(GetNumberField(FieldUserAlign)); }

protected:
    // The scan and list operations that the interface reaches through the derived class.
    bool ScanUserFiles(bool append, MessageCallback cb, void* ud);
    void UndoUserFileEdits();
    bool DropMissingUserFiles(MessageCallback cb, void* ud);

    FileAlignmentArray alignments;
    FileAlignmentArray defaultAlignments;
    UserFileArray userFiles;
    UserFileArray cutBuffer;
    // The text GetErrorText gives: it stays until the next call.
    std::array<char, kTextBufferSize> textBuffer{};

private:
    bool ReadLayoutHeader(const char* file);
    bool ReadLayoutLists(const char* nativePath, MessageCallback cb, ProgressCallback pcb, void* ud);
    bool ReadCommandHeader(const platform::ProfileFile& file);
    void LoadText(unsigned id);
    static bool IsEnterableDirectory(const char* dvdRootText);

    std::string nativeRoot;
    std::string nativeRootSource;
    bool nativeRootValid = false;
    // The DVD root that CheckUserFile holds paths to: resolved at the first check after CheckGameApp
    // (where every verify begins) or after the DVD root changed, then kept for the checks that
    // follow, so that a pass over the list resolves the root and each directory on the way once.
    std::optional<platform::confine::RealRoot> checkRoot;
};

// The native path of a layout or command file path: a drive-form path through the drive table,
// any other path as it is ("" for an unmapped drive).
std::string NativeFilePath(const char* path);
// The native directory a DVD root text names (after NormalizePath); "" for an unmapped drive.
std::string NativeDirectoryOf(const char* dvdRootText);

}  // namespace vxq
