/*
 * Implements DvdVXQ's work on the alignment table, the user-file list and the cut buffer, and maps
 * the DVD root text to a native directory. The native root is cached in nativeRoot and keyed on
 * the header text. Code that may have moved the root or changed the files clears nativeRootValid,
 * so the next NativeDvdRoot call resolves the root again. When that resolved directory differs,
 * the call also starts a new check pass on the list. MoveUserFiles reorders entries by numbering
 * each record's order field and sorting on it.
 */
#include "Flayd/layout/dvd_vxq.h"

#include "Flayd/layout/user_file_path.h"
#include "Flayd/layout/vxq_strings.h"
#include "common/path_helpers.h"
#include "platform/drives/path_convert.h"

#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace vxq {

namespace fs = std::filesystem;

std::string NativeFilePath(const char* path) {
    if (path == nullptr) return std::string();
    // Only drive-form paths go through the drive table; an unmapped drive gives an empty string
    // rather than the original text.
    if (!platform::isDriveFormPath(path)) return path;
    return platform::nativePathOrEmpty(path);
}

std::string NativeDirectoryOf(const char* dvdRootText) {
    if (dvdRootText == nullptr || dvdRootText[0] == '\0') return std::string();
    char buffer[kPathBufferSize];
    // The root text is copied and cut to fit the buffer because NormalizePath rewrites it in
    // place.
    std::strncpy(buffer, dvdRootText, sizeof buffer - 1);
    buffer[sizeof buffer - 1] = '\0';
    NormalizePath(buffer);
    platform::NativePath native = platform::toNativePath(buffer);
    if (!native) return std::string();
    std::string path = native.path;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Both arrays get this object as their UserFileOwner, the source of the native root and of the
// alignment rules.
DvdVXQ::DvdVXQ() : userFiles(this), cutBuffer(this) { LoadText(IDS_EDITOR_TITLE); }

DvdVXQ::~DvdVXQ() = default;

void DvdVXQ::LoadText(unsigned id) { LoadVxqString(id, textBuffer.data(), kTextBufferSize); }

const std::string& DvdVXQ::NativeDvdRoot() {
    const char* text = GetTextField(FieldDvdRoot);
    // The cache is keyed on the field's text by value, so a changed DVD root field alone is enough
    // to make the next call resolve again.
    if (!nativeRootValid || nativeRootSource != text) {
        std::string root = NativeDirectoryOf(text);
        // Another root: what the entries were found to be no longer holds.
        if (root != nativeRoot) userFiles.BeginCheckPass();
        nativeRootSource = text;
        nativeRoot = std::move(root);
        nativeRootValid = true;
    }
    return nativeRoot;
}

bool DvdVXQ::IsEnterableDirectory(const char* dvdRootText) {
    const std::string native = NativeDirectoryOf(dvdRootText);
    if (native.empty()) return false;
    std::error_code error;
    // The error_code overload turns a missing or unreadable path into false instead of an
    // exception.
    return fs::is_directory(native, error);
}

void DvdVXQ::ResetToDefaults() {
    userFiles.RemoveAll();
    modified = false;
    // RebuildTable rereads the registry root, so the cache is dropped and dvdRootChanged is
    // raised, since the root may now differ.
    RebuildTable();
    nativeRootValid = false;
    dvdRootChanged = true;
    alignments.RemoveAll();
    for (int i = 0; i < defaultAlignments.GetCount(); ++i) {
        const FileAlignmentRecord* record = defaultAlignments.Record(i);
        alignments.Append(record->extension.get(), record->alignment);
    }
    // Cleared again at the end so that a reset description ends up unmodified, whatever the steps
    // above did to the flag.
    modified = false;
}

void DvdVXQ::StoreAsDefaults() {
    StoreTableAsDefaults();
    defaultAlignments.RemoveAll();
    for (int i = 0; i < alignments.GetCount(); ++i) {
        const FileAlignmentRecord* record = alignments.Record(i);
        defaultAlignments.Append(record->extension.get(), record->alignment);
    }
}

// ---- alignment table

int DvdVXQ::GetFileAlignmentCount() { return alignments.GetCount(); }

void DvdVXQ::SetFileAlignment(const char* extension, int alignment) {
    // Marked modified even when nothing changes. The extension is matched exactly, case included,
    // so "BIN" and "bin" become two records.
    modified = true;
    if (extension == nullptr) extension = "";
    const int index = alignments.FindExact(extension);
    if (index >= 0) {
        alignments.Record(index)->alignment = alignment;
    } else {
        alignments.Append(extension, alignment);
    }
}

void DvdVXQ::GetFileAlignment(int index, const char** extension, int* alignment) {
    const FileAlignmentRecord* record = alignments.Record(index);
    // A null record from Record gives "" and 0 rather than a dereference.
    if (extension) *extension = record ? record->extension.get() : "";
    if (alignment) *alignment = record ? record->alignment : 0;
}

bool DvdVXQ::FindFileAlignment(const char* extension, int* alignment) {
    // Lookup ignores case here, unlike SetFileAlignment and RemoveFileAlignment, which match
    // exactly.
    const int index = alignments.FindIgnoringCase(extension);
    if (index < 0) return false;
    if (alignment) *alignment = alignments.Record(index)->alignment;
    return true;
}

bool DvdVXQ::RemoveFileAlignment(const char* extension) {
    const int index = alignments.FindExact(extension);
    if (index < 0) return false;
    alignments.Remove(index);
    modified = true;
    return true;
}

bool DvdVXQ::RemoveFileAlignmentAt(int index) {
    if (index < 0 || index >= alignments.GetCount()) return false;
    alignments.Remove(index);
    modified = true;
    return true;
}

int DvdVXQ::GetAlignmentForExtension(const char* extension) {
    if (extension == nullptr) return GetUserAlignValue();
    // An empty extension is looked up under kNoExtensionKey. A null extension, or one with no
    // record, falls back to the header's user alignment.
    const int index = alignments.FindIgnoringCase(extension[0] == '\0' ? kNoExtensionKey : extension);
    return index < 0 ? GetUserAlignValue() : alignments.Record(index)->alignment;
}

// ---- user files

int DvdVXQ::ApplyFileAlignment(bool includeHandEdited) {
    const int count = userFiles.GetCount();
    for (int i = 0; i < count; ++i) {
        UserFileRecord* record = userFiles.Record(i);
        // Hand-edited entries keep their alignment unless includeHandEdited is set; the return is
        // the list size, not the number of entries changed.
        if (includeHandEdited || !record->handEdited) {
            record->alignment = GetAlignmentForExtension(record->extension.get());
        }
    }
    return count;
}

bool DvdVXQ::SetUserFile(const char* path, int length, bool handEdited, int alignment) {
    // modified is raised before the null check, so a rejected call still marks the description as
    // changed.
    modified = true;
    if (path == nullptr) return false;
    const int index = userFiles.FindPath(path);
    // The index from FindPath, negative when the path is not listed, tells AddOrUpdate which
    // record, if any, to update.
    return userFiles.AddOrUpdate(path, length, handEdited, alignment, index);
}

void DvdVXQ::GetUserFile(int index, const char** path, const char** extension, int* length, bool* handEdited,
                         int* alignment) {
    const UserFileRecord* record = index >= 0 ? userFiles.Record(index) : nullptr;
    if (path) *path = record ? record->path.get() : "";
    if (extension) *extension = (record && record->extension) ? record->extension.get() : "";
    if (length) *length = record ? record->length : 0;
    if (handEdited) *handEdited = record ? record->handEdited : false;
    if (alignment) *alignment = record ? record->alignment : 0;
}

bool DvdVXQ::FindUserFile(const char* path, const char** extension, int* length, bool* handEdited, int* alignment) {
    const int index = userFiles.FindPath(path);
    if (index < 0) return false;
    GetUserFile(index, nullptr, extension, length, handEdited, alignment);
    return true;
}

bool DvdVXQ::RemoveUserFile(const char* path) {
    const int index = userFiles.FindPath(path);
    if (index < 0) return false;
    userFiles.Remove(index);
    modified = true;
    return true;
}

bool DvdVXQ::RemoveUserFileAt(int index) {
    if (index < 0 || index >= userFiles.GetCount()) return false;
    userFiles.Remove(index);
    modified = true;
    return true;
}

void DvdVXQ::SortUserFiles(int key) {
    if (key < UserFileSortByPath || key > UserFileSortByOrder) return;
    modified = true;
    userFiles.SortBy(key);
}

bool DvdVXQ::CutUserFile(int index) {
    modified = true;
    if (index < 0 || index >= userFiles.GetCount()) return false;
    // The entry goes into the cut buffer as it stands: the file is not looked for again, so an entry
    // whose file has gone is not lost and a directory entry stays one entry (no scan of its tree).
    cutBuffer.TakeOver(userFiles, index);
    return true;
}

bool DvdVXQ::PasteCutBuffer(int index, bool before) {
    modified = true;
    if (index < 0 || index > userFiles.GetCount()) return false;
    // With before false the paste lands after index: index 2 gives position 3, and an index equal
    // to the count gives count+1.
    int position = before ? index : index + 1;
    // The buffer is walked from its last record while the position rises. For buffer [A,B] pasted
    // at position 3, B lands at 3 and A at 4.
    for (int i = cutBuffer.GetCount() - 1; i >= 0; --i) {
        // A position past the end appends.
        userFiles.InsertCopy(position++, *cutBuffer.Record(i));
    }
    cutBuffer.RemoveAll();
    return true;
}

void DvdVXQ::MoveUserFiles(int target, const int* indices, int count) {
    const int total = userFiles.GetCount();
    if (target < 0 || target > total || indices == nullptr || count == 0) return;
    modified = true;
    // Every record is cleared to 0 and the selected ones are marked -1; duplicate or out-of-range
    // indices add nothing.
    for (int i = 0; i < total; ++i) userFiles.Record(i)->order = 0;
    for (int i = 0; i < count; ++i) {
        if (indices[i] >= 0 && indices[i] < total) userFiles.Record(indices[i])->order = -1;
    }
    // Example with 5 records, target 3 and indices {0,4}: records 1 and 2 get orders 1 and 2,
    // records 0 and 4 get 3 and 4, and record 3 gets 5. Sorted, the list reads 1,2,0,4,3, and the
    // moved records keep their list order.
    int number = 1;
    for (int i = 0; i < target; ++i) {
        if (userFiles.Record(i)->order == 0) userFiles.Record(i)->order = number++;
    }
    std::vector<int> marked;
    for (int i = 0; i < total; ++i) {
        if (userFiles.Record(i)->order == -1) marked.push_back(i);
    }
    for (int i : marked) userFiles.Record(i)->order = number++;
    for (int i = target; i < total; ++i) {
        if (userFiles.Record(i)->order == 0) userFiles.Record(i)->order = number++;
    }
    userFiles.SortByOrder();
}

bool DvdVXQ::ScanUserFiles(bool append, MessageCallback cb, void* ud) {
    // The root cache is dropped so the scan resolves the current root; a failed scan is reported
    // as a bad DVD root.
    nativeRootValid = false;
    if (!userFiles.ScanTree(cb, ud, append, nullptr)) {
        errorCode = LayoutErrorBadDvdRoot;
        return false;
    }
    return true;
}

void DvdVXQ::UndoUserFileEdits() {
    platform::confine::RealRoot root(NativeDvdRoot());
    for (int i = 0; i < userFiles.GetCount(); ++i) {
        UserFileRecord* record = userFiles.Record(i);
        // An entry that is missing, or that leads out of the DVD root, ends the pass.
        const platform::Result<platform::confine::InsideEntry> inside = FindInsideDvdRoot(root, record->path.get());
        if (!inside) break;
        // A file grown past what a layout file holds keeps its entry as it is: no size is cut.
        if (!LayoutFileHoldsLength(inside->size)) continue;
        record->alignment = GetAlignmentForExtension(record->extension.get());
        // The size is cut to 32 bits and read as int, once LayoutFileHoldsLength has let it
        // through.
        record->length = static_cast<int>(static_cast<std::uint32_t>(inside->size));
        record->handEdited = false;
    }
}

bool DvdVXQ::DropMissingUserFiles(MessageCallback cb, void* ud) {
    // Dropped so the root is resolved anew; if it moved, NativeDvdRoot starts a new check pass
    // before CheckPass is read below.
    nativeRootValid = false;
    platform::confine::RealRoot root(NativeDvdRoot());
    const int pass = userFiles.CheckPass();
    bool dropped = false;
    // Records still found are stamped with the pass number, positive or negative. The return is
    // true only when at least one entry was dropped.
    userFiles.RemoveWhere([&](UserFileRecord& record) {
        if (const auto inside = FindInsideDvdRoot(root, record.path.get())) {
            // Kept; one too large for the layout file counts as not there for the checks.
            record.presence = LayoutFileHoldsLength(inside->size) ? pass : -pass;
            return false;
        }
        if (cb) cb(ud, 0, "Discard invalid Userfile entry: %s\n", record.path.get());
        dropped = true;
        return true;
    });
    return dropped;
}

}  // namespace vxq
