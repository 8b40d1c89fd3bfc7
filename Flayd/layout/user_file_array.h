#pragma once

// The user-file list (and, as a second object, the cut buffer): the ordered entries of the DVD
// root's directories and files that go onto the disc. Owns its records: the array holds each one
// from Append (or InsertCopy) until it is taken out again (Take, RemoveWhere).

#include "Flayd/layout/DvdFileLayoutDescriptor.h"
#include "Flayd/layout/owned_text.h"
#include "Flayd/layout/path_slots.h"
#include "common/virtual_array.h"
#include "platform/confine/real_root.h"
#include "platform/drives/directory_prefetch.h"
#include "platform/text/ascii.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vxq {

struct UserFileRecord {
    OwnedText path;       // relative to the DVD root, '\' separated
    OwnedText extension;  // null for a directory entry
    int length;
    bool handEdited;
    int alignment;
    int order;
    int id;
    // What the check pass of this number found (see UserFileArray::BeginCheckPass): +pass the file
    // was there (and its size fits the layout file), -pass it was not; any other value: not known.
    int presence;
};

// Records that have left a list and wait to be deleted together (UserFileArray::Remove): owned
// here until DeleteAll, which deletes them in address order, each one's memory asked for a few
// records ahead and its texts once the record has come, so that the deletion of a selection walks
// memory rather than waiting for it at every entry.
class RemovedRecords {
public:
    RemovedRecords() = default;
    ~RemovedRecords() { DeleteAll(); }

    void Add(std::unique_ptr<UserFileRecord> record) {
        records_.push_back(record.get());
        static_cast<void>(record.release());  // held in records_ now
    }
    std::size_t Count() const { return records_.size(); }
    void DeleteAll();

    // The records have one owner.
    RemovedRecords(const RemovedRecords&) = delete;
    RemovedRecords& operator=(const RemovedRecords&) = delete;

private:
    // Plain pointers, so that the sort moves addresses only; each one is owned by this object.
    std::vector<UserFileRecord*> records_;
};

// What a list asks of the description that owns it.
class UserFileOwner {
public:
    // The DVD root as a native path ("" when it names an unmapped drive).
    virtual const std::string& NativeDvdRoot() = 0;
    // The alignment of an extension: null (no extension) gives UserAlign, "" is looked up as "   ".
    virtual int GetAlignmentForExtension(const char* extension) = 0;
    virtual int GetUserAlignValue() = 0;

protected:
    ~UserFileOwner() = default;
};

class UserFileArray : public VirtualArray {
public:
    explicit UserFileArray(UserFileOwner* owner);
    ~UserFileArray() override;

    bool Compare(const void* left, const void* right) override;

    UserFileRecord* Record(int index) const { return static_cast<UserFileRecord*>(GetAt(index)); }

    // A new entry (index < 0): the path must exist below the DVD root and, with its links followed,
    // lead to something inside it; a directory brings in its scan. A line of the layout file must
    // hold the path and the size of the file (LayoutFileHoldsPath, LayoutFileHoldsLength). An
    // existing entry (index given) takes the values unchecked. With `lengthOfFile` a new file's
    // entry takes the size of the file found inside the DVD root rather than `length`.
    bool AddOrUpdate(const char* path, int length, bool handEdited, int alignment, int index = -1,
                     bool lengthOfFile = false);

    // Moves the entry at `index` of `from` to the end of this list, where it takes this list's next
    // id: the entry as it stands, without a copy.
    void TakeOver(UserFileArray& from, int index);
    // Inserts a copy at position (clamped to the end); takes the list's next id.
    void InsertCopy(int position, const UserFileRecord& source);

    // Scans the DVD root (or subPath below it) into the list; without append the list is emptied
    // first. False when the start cannot be listed or lies outside the DVD root. The scan stays
    // inside the DVD root: a symbolic link that leads out of it is left out, reported as a name
    // that cannot be held. Each directory is scanned once: a link to a directory of the tree being
    // scanned (a loop, or a second way to a directory listed under its own path) is left out,
    // reported as not accessible.
    bool ScanTree(MessageCallback cb, void* ud, bool append, const char* subPath);

    // Keeps of each set of entries with the same path (ignoring case) the first hand-edited one,
    // else the first one, at its place; renumbers the ids to the list positions.
    void RemoveDuplicates();

    void SortBy(int key);
    // Sorts by the move order; leaves the key at 5, ascending.
    void SortByOrder();
    void Remove(int index);
    void RemoveAll();
    // Deletes every record for which drop answers true, keeping the order of the others.
    template <typename Predicate>
    void RemoveWhere(Predicate drop);

    // First entry whose path equals the argument ignoring case, or -1. Answered from an index of
    // the folded paths, built on the first search after a change other than an append.
    int FindPath(const char* path) const;

    // While a batch is open (a file being read), scans skip sub-trees that the batch scanned
    // already and leave the duplicate removal to the batch's end; the results are the same.
    void BeginBatch();
    void EndBatch();

    // While a root pass is open, the paths added and the scans they bring in are held to one
    // resolving of the DVD root, whose directories stay open from one path to the next (see
    // RealRoot): a command file's list of paths is one pass over the tree, as a batch is. Outside
    // a batch or a root pass, each addition resolves the DVD root anew.
    void BeginRootPass();
    void EndRootPass();

    // A check pass: what an entry's file was found to be in it (present or missing) holds until the
    // next pass begins, so that a command that asks twice asks the file system once. A load begins
    // one (the entries it keeps were listed or found by it), and so does each whole verify and each
    // change of the DVD root. Entries the list makes from copies start unknown.
    void BeginCheckPass() { ++checkPass; }
    int CheckPass() const { return checkPass; }

    int GetSortKey() const { return sortKey; }
    bool IsAscending() const { return ascending; }

private:
    struct ScanState {
        platform::confine::RealRoot* root = nullptr;  // the DVD root, resolved
        std::string start;                            // the directory the scan starts from, canonical
        std::unordered_set<std::string>* scanned{};   // canonical directories reached
        bool inBatch = false;                         // files listed go into batchFiles
        platform::DirectoryPrefetch* prefetch = nullptr;
    };
    // Adds the files of the directory `native` (listed as `listed`), then scans its subdirectories.
    void ScanDirectory(MessageCallback cb, void* ud, const std::string& native,
                       platform::Result<std::vector<platform::DirectoryEntry>> listed, const std::string& relative,
                       const std::string& canonical, ScanState& state);
    void AppendRecord(const std::string& path, const std::string* extension, std::int64_t length, bool handEdited,
                      int alignment);
    // Appends a record that the array holds from now on.
    void Append(std::unique_ptr<UserFileRecord> record);
    // The record at index, out of the array (null for an index out of range).
    std::unique_ptr<UserFileRecord> Take(int index);
    void ReplaceItems(const std::vector<UserFileRecord*>& keep);
    void Appended();
    // Every change of the list but an append: the path index is built anew on its next use, and
    // the list is no longer known to be free of duplicates.
    void Reordered() {
        pathIndexValid_ = false;
        duplicateFree_ = false;
    }

    UserFileOwner* owner;
    // Records removed from the list, deleted in batches of kRemovedBatch: nothing refers to them
    // any more.
    static constexpr std::size_t kRemovedBatch = 1024;
    RemovedRecords removed_;
    int sortKey = UserFileSortByOrder;
    bool ascending = false;
    int nextId = 0;
    int checkPass = 1;

    // The DVD root that paths are held to: resolved once for an open batch or root pass, else anew
    // into `local`.
    platform::confine::RealRoot& HeldRoot(const std::string& root, std::optional<platform::confine::RealRoot>& local);

    bool batchOpen = false;
    bool rootPassOpen = false;
    std::optional<platform::confine::RealRoot> batchRoot;
    std::unordered_set<std::string> batchScanned;      // relative directories scanned in this batch
    std::unordered_set<std::string> batchDirectories;  // canonical directories scanned in this batch

    // Path (compared ignoring case) -> first index; the views are the records' own paths.
    mutable PathSlots<true> pathIndex_;
    mutable bool pathIndexValid_ = false;
    // The list has not changed since its duplicates were last removed: it holds no two equal
    // paths, its ids are its positions and it is in id order, so a removal would change nothing.
    bool duplicateFree_ = false;
    // Whether stored names a file that a scan of the open batch listed.
    bool BatchListed(const std::string& stored);
    void ClearBatchLists();

    // Files the scans of the open batch listed, in list order (the views are the records' own
    // paths): a line naming one needs no status call, and one not hand-edited can only lose to the
    // listed entry. The lines of a saved layout name the files in the order the scan lists them, so
    // each is first compared with the file after the one the last line named; the index of their
    // paths is built on the first line that names another.
    std::vector<const char*> batchFiles;
    std::size_t batchNext = 0;
    bool batchIndexBuilt = false;
    PathSlots<false> batchIndex;  // path -> position in batchFiles
};

template <typename Predicate>
void UserFileArray::RemoveWhere(Predicate drop) {
    std::vector<UserFileRecord*> keep;
    keep.reserve(static_cast<std::size_t>(GetCount()));
    std::vector<UserFileRecord*> dropped;
    for (int i = 0; i < GetCount(); ++i) {
        UserFileRecord* record = Record(i);
        (drop(*record) ? dropped : keep).push_back(record);
    }
    if (dropped.empty()) return;
    ReplaceItems(keep);
    for (UserFileRecord* record : dropped) {
        const std::unique_ptr<UserFileRecord> gone(record);  // out of the array: deleted here
    }
}

}  // namespace vxq
