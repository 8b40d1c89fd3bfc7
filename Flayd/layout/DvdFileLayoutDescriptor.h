#pragma once

// The layout description interface of the layout library (libVXQ.so).
//
// A program loads the library by its module name "VXQ.DLL" (platform/module maps it to
// <kit>/lib/libVXQ.so), looks up CreateVXQ and DestroyVXQ by name and works on the description
// only through the 72 operations below. Their order is the order of the vtable slots and is part
// of the library's binary interface: do not reorder, insert or remove.
//
// Strings that the interface returns point into the description's own storage: never free them;
// they stay valid until that value, entry or text buffer changes. Strings passed in are copied.
// User-file paths are relative to the DVD root and use '\' as separator (a directory entry is the
// directory's path followed by "\.", the DVD root's own entry is "."); a '/' typed by a caller is
// stored as '\'.
//
// A description is used from one thread; only one layout file is read at a time per process.

#include <cstdint>
#include <string_view>

extern "C" {

// kind 0: information or progress text; kind 1: error text. format/arguments as printf.
typedef void (*MessageCallback)(void* userData, int kind, const char* format, ...);
// percent rises from 1 to 100 within one operation.
typedef void (*ProgressCallback)(void* userData, int percent);

}  // extern "C"

// Failure codes kept by the description (GetErrorCode); a later success does not clear them.
enum LayoutError : int {
    LayoutErrorNone = 0,
    LayoutErrorCannotOpen = 250,   // Load: the layout file cannot be opened for reading
    LayoutErrorCannotSave = 251,   // Save: the file cannot be written or cannot replace the old one
    LayoutErrorBadRevision = 252,  // Load: FileRevision differs from GetSupportedFileRevision
    LayoutErrorBadDvdRoot = 253,   // Load, ApplyCommandFile, scans: the DVD root is not a directory
};

// Bits of the validation results (Verify, CheckGameApp, CheckDvdRoot, CheckUserFile) and the
// statusBit argument of GetErrorText.
enum LayoutStatus : int {
    LayoutStatusOk = 0,
    LayoutStatusAppLoaderPath = 1,     // apploader path invalid (texts only)
    LayoutStatusGameAppPath = 2,       // GameApp found nowhere below the DVD root
    LayoutStatusGameAppNotListed = 4,  // no user file has GameApp as its name
    LayoutStatusDvdRoot = 8,           // the DVD root does not exist
    LayoutStatusUserFile = 16,         // a user file does not exist
    LayoutStatusFileRevision = 32,     // wrong file revision (texts only)
};

// Keys of SortUserFiles. The same key twice flips the direction; another key sorts ascending.
enum UserFileSortKey : int {
    UserFileSortByPath = 1,
    UserFileSortByExtension = 2,
    UserFileSortByLength = 3,
    UserFileSortById = 4,
    UserFileSortByOrder = 5,
};

class DvdFileLayoutDescriptor {
public:
    // 0-1
    virtual int GetErrorCode() = 0;
    virtual int GetSupportedFileRevision() = 0;
    // 2-6: validation (scratch: a caller's buffer of 260 bytes or null)
    virtual int Verify() = 0;
    virtual int CheckGameApp(char* scratch) = 0;
    virtual int CheckDvdRoot() = 0;
    virtual int CheckUserFile(int index, int reserved) = 0;
    virtual const char* GetErrorText(int statusBit, bool withArgument) = 0;
    // 7-11: files and defaults
    virtual bool Load(const char* path, bool reset, MessageCallback cb, ProgressCallback pcb, void* ud) = 0;
    virtual bool ApplyCommandFile(const char* path, bool reset, MessageCallback cb, ProgressCallback pcb, void* ud) = 0;
    virtual bool Save(const char* path, MessageCallback cb, ProgressCallback pcb, void* ud) = 0;
    virtual void ResetToDefaults() = 0;
    virtual void StoreAsDefaults() = 0;
    // 12-13
    virtual bool IsModified() = 0;
    virtual bool SetModified(bool modified) = 0;  // returns the previous value
    // 14-45: the 16 header values
    virtual int GetFileRevision() = 0;
    virtual void SetFileRevision(int value) = 0;
    virtual const char* GetDvdRoot() = 0;
    virtual void SetDvdRoot(const char* value) = 0;
    virtual bool GetPlacement() = 0;
    virtual void SetPlacement(bool value) = 0;
    virtual int GetUserStart() = 0;
    virtual void SetUserStart(int value) = 0;
    virtual int GetUserAlign() = 0;
    virtual void SetUserAlign(int value) = 0;
    virtual int GetDvdFillByte() = 0;
    virtual void SetDvdFillByte(int value) = 0;
    virtual const char* GetGameShort() = 0;
    virtual void SetGameShort(const char* value) = 0;
    virtual const char* GetCompany() = 0;
    virtual void SetCompany(const char* value) = 0;
    virtual int GetDiskNumber() = 0;
    virtual void SetDiskNumber(int value) = 0;
    virtual int GetGameVersion() = 0;
    virtual void SetGameVersion(int value) = 0;
    virtual bool GetStreaming() = 0;
    virtual void SetStreaming(bool value) = 0;
    virtual const char* GetGameName() = 0;
    virtual void SetGameName(const char* value) = 0;
    virtual const char* GetGameApp() = 0;
    virtual void SetGameApp(const char* value) = 0;
    virtual int GetFstStart() = 0;
    virtual void SetFstStart(int value) = 0;
    virtual int GetFstMaxLen() = 0;
    virtual void SetFstMaxLen(int value) = 0;
    virtual int GetFstEndAddress() = 0;
    virtual void SetFstEndAddress(int value) = 0;
    // 46-51: the file-alignment table ("   " is the key of files without extension)
    virtual int GetFileAlignmentCount() = 0;
    virtual void SetFileAlignment(const char* extension, int alignment) = 0;
    virtual void GetFileAlignment(int index, const char** extension, int* alignment) = 0;
    virtual bool FindFileAlignment(const char* extension, int* alignment) = 0;
    virtual bool RemoveFileAlignment(const char* extension) = 0;
    virtual bool RemoveFileAlignmentAt(int index) = 0;
    // 52-55: user-file list from the DVD root
    virtual bool ReplaceUserFiles(MessageCallback cb, ProgressCallback pcb, void* ud) = 0;
    virtual bool AppendUserFiles(MessageCallback cb, ProgressCallback pcb, void* ud) = 0;
    virtual void UndoFileEdits(MessageCallback cb, ProgressCallback pcb, void* ud) = 0;
    virtual bool RemoveMissingUserFiles(MessageCallback cb, ProgressCallback pcb, void* ud) = 0;
    // 56-57
    virtual bool IsDvdRootChanged() = 0;
    virtual bool SetDvdRootChanged(bool changed) = 0;  // returns the previous value
    // 58-66: user files
    virtual int ApplyFileAlignment(bool includeHandEdited) = 0;
    virtual int GetUserFileCount() = 0;
    virtual bool SetUserFile(const char* path, int length, bool handEdited, int alignment) = 0;
    virtual void GetUserFile(int index, const char** path, const char** extension, int* length, bool* handEdited,
                             int* alignment) = 0;
    virtual bool FindUserFile(const char* path, const char** extension, int* length, bool* handEdited,
                              int* alignment) = 0;
    virtual void RemoveAllUserFiles() = 0;
    virtual bool RemoveUserFile(const char* path) = 0;
    virtual bool RemoveUserFileAt(int index) = 0;
    virtual void SortUserFiles(int key) = 0;
    // 67-71: cut buffer and moves
    virtual int GetCutBufferCount() = 0;
    virtual bool CutUserFile(int index) = 0;
    virtual bool PasteCutBuffer(int index, bool before) = 0;
    virtual void ClearCutBuffer() = 0;
    virtual void MoveUserFiles(int target, const int* indices, int count) = 0;

protected:
    // Deleted only through DestroyVXQ.
    ~DvdFileLayoutDescriptor() = default;
};

extern "C" {

// A new description with every value at its default and empty lists; null when memory runs out.
DvdFileLayoutDescriptor* CreateVXQ();
// Deletes the whole description; null is ignored.
void DestroyVXQ(DvdFileLayoutDescriptor* descriptor);

typedef DvdFileLayoutDescriptor* (*CreateVXQFunction)();
typedef void (*DestroyVXQFunction)(DvdFileLayoutDescriptor*);

}  // extern "C"

// What a line of a layout file holds. These are rules of the file format, not of one description:
// the library and the editors compile them in and hold every name and every size they take from the
// file system to them.

// Lengths are 32-bit numbers in a layout file: a file of more than 0xFFFFFFFF bytes cannot be one
// of its user files.
inline constexpr bool LayoutFileHoldsLength(std::uint64_t length) { return length <= 0xFFFFFFFFu; }

// A comma separates the fields of a user-file line and a line end ends it: a text that holds either
// would split its line.
inline constexpr bool SplitsLayoutFileLine(std::string_view text) {
    for (const char c : text) {
        if (c == ',' || c == '\r' || c == '\n') return true;
    }
    return false;
}

// A user-file path as stored (with '\' separators) that a line holds and the reader gives back as it
// was written: nothing in it splits the line, and it does not begin with a blank (a space or a tab),
// which the reader passes over at the start of a line.
inline constexpr bool LayoutFileHoldsPath(std::string_view stored) {
    return (stored.empty() || (stored.front() != ' ' && stored.front() != '\t')) && !SplitsLayoutFileLine(stored);
}
