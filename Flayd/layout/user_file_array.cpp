#include "Flayd/layout/user_file_array.h"

#include "Flayd/layout/user_file_path.h"
#include "common/path_helpers.h"
#include "platform/drives/directory_listing.h"
#include "platform/text/ascii.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace vxq {

namespace fs = std::filesystem;

namespace {

// A name the layout file format can hold: nothing in it splits a line (commas separate its fields,
// line ends end its lines) and no '\', which would read back as a separator. A name at the top of
// the DVD root begins its path, which must not begin with a blank either (LayoutFileHoldsPath).
bool NameFitsLayoutFile(const std::string& name, bool beginsPath) {
    if (SplitsLayoutFileLine(name) || name.find('\\') != std::string::npos) return false;
    return !beginsPath || LayoutFileHoldsPath(name);
}

std::string JoinRelative(const std::string& relative, const std::string& name) {
    return relative.empty() ? name : relative + '\\' + name;
}

// The relative directory a scan starts from: subPath without a trailing "\." or '\'.
std::string ScanPrefix(const char* subPath) {
    if (subPath == nullptr) return std::string();
    std::string prefix = StoredUserPath(subPath);
    for (;;) {
        if (prefix == ".") {
            prefix.clear();
        } else if (prefix.size() >= 2 && prefix.compare(prefix.size() - 2, 2, "\\.") == 0) {
            prefix.resize(prefix.size() - 2);
        } else if (!prefix.empty() && prefix.back() == '\\') {
            prefix.pop_back();
        } else {
            break;
        }
    }
    return prefix;
}

// The path a scan start would have if no link led there.
std::string LexicalPath(const std::string& root, const std::string& prefix) {
    if (prefix.empty()) return root;
    return NativeUserPath(root, prefix);
}

// The directory entry ("." or "dir\.") of a canonical directory inside the canonical root.
std::string RealDirectoryEntry(const std::string& canonical, const std::string& root) {
    std::string relative = canonical.substr(root.size() == 1 ? 1 : root.size());
    while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
    return DirectoryEntryPath(StoredUserPath(relative));
}

// Where a listed directory leads: its canonical path and the object there, and whether that lies
// inside the DVD root. Only a symbolic link can lead elsewhere than its own place below the
// directory listed.
bool EntryStaysInside(const platform::DirectoryEntry& entry, const std::string& native, const std::string& parent,
                      platform::confine::RealRoot& root, std::string& canonical, platform::FileIdentity& identity) {
    if (!entry.symbolicLink) {
        canonical = parent;
        AppendPath(canonical, entry.name);
        identity = entry.identity;
        return true;
    }
    const platform::Result<platform::confine::InsideEntry> inside = root.find(native);
    if (!inside) return false;
    canonical = inside->realPath;
    identity = inside->identity;
    return true;
}

}  // namespace

UserFileArray::UserFileArray(UserFileOwner* listOwner) : owner(listOwner) {}

UserFileArray::~UserFileArray() { RemoveAll(); }

bool UserFileArray::Compare(const void* left, const void* right) {
    const auto* a = static_cast<const UserFileRecord*>(left);
    const auto* b = static_cast<const UserFileRecord*>(right);
    if (!ascending && sortKey != UserFileSortByOrder) std::swap(a, b);
    switch (sortKey) {
        case UserFileSortByPath: return platform::ascii::compareIgnoringCase(a->path.get(), b->path.get()) < 0;
        case UserFileSortByExtension:
            return platform::ascii::compareIgnoringCase(a->extension ? a->extension.get() : "",
                                                        b->extension ? b->extension.get() : "") < 0;
        case UserFileSortByLength: return static_cast<std::uint32_t>(a->length) < static_cast<std::uint32_t>(b->length);
        case UserFileSortById: return a->id < b->id;
        case UserFileSortByOrder: return a->order < b->order;
        default: return false;
    }
}

void UserFileArray::AppendRecord(const std::string& path, const std::string* extension, std::int64_t length,
                                 bool handEdited, int alignment) {
    // Every record made here names a file that was listed or found just now.
    Append(std::unique_ptr<UserFileRecord>(new UserFileRecord{
        CopyText(path.c_str()), extension ? CopyText(extension->c_str()) : nullptr,
        static_cast<int>(static_cast<std::uint32_t>(length)), handEdited, alignment, 0, nextId++, checkPass}));
}

void UserFileArray::Append(std::unique_ptr<UserFileRecord> record) {
    Add(record.get());
    static_cast<void>(record.release());  // the array holds it now
    Appended();
}

std::unique_ptr<UserFileRecord> UserFileArray::Take(int index) {
    std::unique_ptr<UserFileRecord> record(Record(index));
    RemoveAt(index);
    return record;
}

void UserFileArray::Appended() {
    duplicateFree_ = false;
    if (pathIndexValid_) pathIndex_.Emplace(Record(GetCount() - 1)->path.get(), GetCount() - 1);
}

bool UserFileArray::AddOrUpdate(const char* path, int length, bool handEdited, int alignment, int index,
                                bool lengthOfFile) {
    if (path == nullptr) return false;
    if (index >= 0) {
        UserFileRecord* record = Record(index);
        if (record == nullptr) return false;
        // A path that differs (in its case, or in its slashes) is stored anew; the same path,
        // in whatever buffer it comes, leaves the record and the path index as they are.
        if (const std::string stored = StoredUserPath(path); stored != record->path.get()) {
            record->path = CopyText(stored.c_str());
            record->presence = 0;
            Reordered();
        }
        std::string extension;
        const bool hasExtension = UserPathExtension(record->path.get(), extension);
        record->extension = hasExtension ? CopyText(extension.c_str()) : nullptr;
        record->length = length;
        record->handEdited = handEdited;
        record->alignment = alignment;
        return true;
    }

    const std::string stored = StoredUserPath(path);
    if (stored.size() > kMaxUserPathLength || !UserPathStaysInside(stored)) return false;
    if (!LayoutFileHoldsPath(stored)) return false;
    const std::string& root = owner->NativeDvdRoot();
    if (root.empty()) return false;
    if (batchOpen && BatchListed(stored)) {
        // A file this batch listed: it exists. Of entries with one path the batch's end keeps the
        // first hand-edited one, else the first one, which this entry is not.
        if (!handEdited) return true;
    } else {
        // The path must lead to something inside the DVD root, wherever its links point.
        std::optional<platform::confine::RealRoot> local;
        const platform::Result<platform::confine::InsideEntry> inside =
            FindInsideDvdRoot(HeldRoot(root, local), stored);
        if (!inside) return false;
        if (inside->directory) return ScanTree(nullptr, nullptr, true, stored.c_str());
        if (!LayoutFileHoldsLength(inside->size)) return false;
        if (lengthOfFile) length = static_cast<int>(static_cast<std::uint32_t>(inside->size));
    }
    std::string extension;
    UserPathExtension(stored, extension);
    AppendRecord(stored, &extension, static_cast<std::uint32_t>(length), handEdited, alignment);
    return true;
}

void UserFileArray::TakeOver(UserFileArray& from, int index) {
    std::unique_ptr<UserFileRecord> record = from.Take(index);
    if (record == nullptr) return;
    from.Reordered();
    // The record itself is not touched: what the cut buffer holds is only read back by a paste,
    // whose copies take ids of their own, so that cutting a selection entry by entry costs no
    // trip to the record's memory.
    Append(std::move(record));
}

void UserFileArray::InsertCopy(int position, const UserFileRecord& source) {
    auto record = std::unique_ptr<UserFileRecord>(
        new UserFileRecord{CopyText(source.path.get()), CopyText(source.extension.get()), source.length,
                           source.handEdited, source.alignment, source.order, nextId++, 0});
    if (position < 0) position = 0;
    if (position >= GetCount()) {
        Append(std::move(record));
        return;
    }
    InsertAt(position, record.get());
    static_cast<void>(record.release());  // the array holds it now
    Reordered();
}

bool UserFileArray::ScanTree(MessageCallback cb, void* ud, bool append, const char* subPath) {
    const std::string& root = owner->NativeDvdRoot();
    if (root.empty()) return false;
    const std::string prefix = ScanPrefix(subPath);
    if (!UserPathStaysInside(prefix)) return false;
    const std::string start = LexicalPath(root, prefix);

    // The scan never leaves the DVD root, and reaches each directory once.
    std::optional<platform::confine::RealRoot> local;
    platform::confine::RealRoot& realRoot = HeldRoot(root, local);
    const platform::Result<platform::confine::InsideEntry> inside = realRoot.find(start);
    if (!inside || !inside->directory) return false;

    if (batchOpen && append) {
        // A sub-tree scanned before in this batch brings in only duplicates of its first scan.
        std::string key = prefix;
        for (;;) {
            if (batchScanned.count(key) != 0) return true;
            if (key.empty()) break;
            const std::size_t cut = key.rfind('\\');
            key = cut == std::string::npos ? std::string() : key.substr(0, cut);
        }
    }

    ScanState state;
    state.root = &realRoot;
    const std::string& canonical = inside->realPath;
    state.start = canonical;
    std::unordered_set<std::string> scanned;
    state.inBatch = batchOpen && append;
    state.scanned = state.inBatch ? &batchDirectories : &scanned;
    if (state.scanned->count(canonical) != 0) return true;
    if (append && canonical != LexicalPath(realRoot.path(), prefix) &&
        FindPath(RealDirectoryEntry(canonical, realRoot.path()).c_str()) >= 0) {
        return true;  // reached through a link: the directory is in the list under its own path
    }
    // The directories are listed ahead of the walk, which takes each listing as it comes to it.
    platform::DirectoryPrefetch prefetch(start);
    state.prefetch = &prefetch;
    platform::Result<std::vector<platform::DirectoryEntry>> first = prefetch.take(start, &inside->identity);
    if (!first) return false;

    if (!append) RemoveAll();
    state.scanned->insert(canonical);
    ScanDirectory(cb, ud, start, std::move(first), prefix, canonical, state);
    if (batchOpen) {
        batchScanned.insert(prefix);
    } else {
        RemoveDuplicates();
    }
    return true;
}

void UserFileArray::ScanDirectory(MessageCallback cb, void* ud, const std::string& native,
                                  platform::Result<std::vector<platform::DirectoryEntry>> listed,
                                  const std::string& relative, const std::string& canonical, ScanState& state) {
    if (!listed) {
        if (cb) cb(ud, 1, "\nDirectory %s is not accessible.\n", fs::path(native).filename().c_str());
        return;
    }
    const std::vector<platform::DirectoryEntry>& entries = *listed;
    if (cb) cb(ud, 0, "%s", native.c_str());
    AppendRecord(DirectoryEntryPath(relative), nullptr, 0, false, owner->GetUserAlignValue());

    // One set of buffers for the entries' texts.
    std::string extension;
    std::string full = native + '/';
    const std::size_t fullStem = full.size();
    std::string path = relative.empty() ? std::string() : relative + '\\';
    const std::size_t pathStem = path.size();
    for (const platform::DirectoryEntry& entry : entries) {
        if (cb) cb(ud, 0, ".");
        if (entry.kind == platform::DirectoryEntryKind::Directory) continue;
        full.resize(fullStem);
        full += entry.name;
        path.resize(pathStem);
        path += entry.name;
        if (entry.kind != platform::DirectoryEntryKind::File) {
            if (cb) cb(ud, 1, "\nFile %s is not accessible.\n", full.c_str());
            continue;
        }
        // A file that is no link lies where it is listed: only a link's target is looked at, and
        // its size is the one of the file found inside the root.
        bool holds = NameFitsLayoutFile(entry.name, pathStem == 0) && path.size() <= kMaxUserPathLength;
        std::uint64_t size = entry.size;
        if (holds && entry.symbolicLink) {
            const platform::Result<platform::confine::InsideEntry> inside = state.root->find(full);
            holds = inside && inside->regularFile;
            if (holds) size = inside->size;
        }
        if (!holds || !LayoutFileHoldsLength(size)) {
            if (cb) cb(ud, 1, "\nFile %s cannot be held in a layout file.\n", full.c_str());
            continue;
        }
        // The alignment comes from the text after the first dot, the stored extension from the
        // text after the last one.
        const std::size_t firstDot = entry.name.find('.');
        int alignment;
        if (firstDot == std::string::npos) {
            alignment = owner->GetAlignmentForExtension(nullptr);
        } else {
            alignment = owner->GetAlignmentForExtension(entry.name.c_str() + firstDot + 1);
        }
        UserPathExtension(path, extension);
        AppendRecord(path, &extension, static_cast<std::int64_t>(size), false, alignment);
        if (state.inBatch) {
            const char* listed = Record(GetCount() - 1)->path.get();
            if (batchIndexBuilt) batchIndex.Emplace(listed, static_cast<int>(batchFiles.size()));
            batchFiles.push_back(listed);
        }
    }
    if (cb) cb(ud, 0, "\n");

    for (const platform::DirectoryEntry& entry : entries) {
        if (entry.kind != platform::DirectoryEntryKind::Directory) continue;
        const std::string full = native + '/' + entry.name;
        const std::string path = JoinRelative(relative, entry.name);
        if (!NameFitsLayoutFile(entry.name, relative.empty()) || path.size() + 2 > kMaxUserPathLength) {
            if (cb) cb(ud, 1, "\nDirectory %s cannot be held in a layout file.\n", entry.name.c_str());
            continue;
        }
        std::string target;
        platform::FileIdentity identity;
        if (!EntryStaysInside(entry, full, canonical, *state.root, target, identity)) {
            if (cb) cb(ud, 1, "\nDirectory %s cannot be held in a layout file.\n", entry.name.c_str());
            continue;
        }
        // A link to a directory of the tree being scanned (a loop, or a second way to a directory
        // the scan lists under its own path) or to one reached before brings in nothing new.
        if ((entry.symbolicLink && platform::confine::realPathWithin(target, state.start)) ||
            !state.scanned->insert(target).second) {
            if (cb) cb(ud, 1, "\nDirectory %s is not accessible.\n", entry.name.c_str());
            continue;
        }
        ScanDirectory(cb, ud, full, state.prefetch->take(full, &identity), path, target, state);
    }
}

void UserFileArray::ReplaceItems(const std::vector<UserFileRecord*>& keep) {
    for (int i = GetCount() - 1; i >= 0; --i) RemoveAt(i);
    for (UserFileRecord* record : keep) Add(record);
    Reordered();
}

void UserFileArray::RemoveDuplicates() {
    // A command file that adds nothing to a list just loaded asks again for what the load did.
    if (duplicateFree_) return;
    const int count = GetCount();
    for (int i = 0; i < count; ++i) Record(i)->id = i;
    // Of each set of equal paths the survivor is the first hand-edited entry, else the first one.
    PathSlots<true> survivor;
    survivor.Reset(static_cast<std::size_t>(count));
    std::vector<bool> drop(static_cast<std::size_t>(count), false);
    // The hashes first, so that each slot can be asked for a few entries ahead of its use.
    std::vector<std::uint32_t> hashes(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) hashes[static_cast<std::size_t>(i)] = PathSlots<true>::Hash(Record(i)->path.get());
    constexpr std::size_t kAhead = 8;
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (at + kAhead < hashes.size()) survivor.Prefetch(hashes[at + kAhead]);
        UserFileRecord* record = Record(i);
        bool inserted = false;
        int& first = survivor.EmplaceHashed(record->path.get(), hashes[at], i, &inserted);
        if (inserted) continue;
        UserFileRecord* kept = Record(first);
        if (record->handEdited && !kept->handEdited) {
            drop[static_cast<std::size_t>(first)] = true;
            first = i;
        } else {
            drop[static_cast<std::size_t>(i)] = true;
        }
    }
    RemoveWhere([&](const UserFileRecord& record) { return drop[static_cast<std::size_t>(record.id)]; });
    for (int i = 0; i < GetCount(); ++i) Record(i)->id = i;
    sortKey = UserFileSortById;
    ascending = true;
    duplicateFree_ = true;
}

void UserFileArray::SortBy(int key) {
    if (key == sortKey) {
        ascending = !ascending;
    } else {
        sortKey = key;
        ascending = true;
    }
    Sort();
    Reordered();
}

void UserFileArray::SortByOrder() {
    sortKey = UserFileSortByOrder;
    ascending = true;
    Sort();
    Reordered();
}

void UserFileArray::Remove(int index) {
    std::unique_ptr<UserFileRecord> record = Take(index);
    if (record == nullptr) return;
    Reordered();
    removed_.Add(std::move(record));
    if (removed_.Count() >= kRemovedBatch) removed_.DeleteAll();
}

void RemovedRecords::DeleteAll() {
    std::sort(records_.begin(), records_.end());
    constexpr std::size_t kAhead = 8;
    const std::size_t count = records_.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (i + 2 * kAhead < count) __builtin_prefetch(records_[i + 2 * kAhead]);
        if (i + kAhead < count) {
            __builtin_prefetch(records_[i + kAhead]->path.get());
            __builtin_prefetch(records_[i + kAhead]->extension.get());
        }
        const std::unique_ptr<UserFileRecord> gone(records_[i]);  // deleted here
    }
    records_.clear();
}

void UserFileArray::RemoveAll() {
    for (int i = GetCount() - 1; i >= 0; --i) Remove(i);
    removed_.DeleteAll();
    pathIndex_.Clear();
}

int UserFileArray::FindPath(const char* path) const {
    if (path == nullptr) return -1;
    if (!pathIndexValid_) {
        pathIndex_.Reset(static_cast<std::size_t>(GetCount()));
        for (int i = 0; i < GetCount(); ++i) pathIndex_.Emplace(Record(i)->path.get(), i);
        pathIndexValid_ = true;
    }
    const std::string stored = StoredUserPath(path);
    const int* found = pathIndex_.Find(stored);
    return found == nullptr ? -1 : *found;
}

bool UserFileArray::BatchListed(const std::string& stored) {
    // A directory entry ("." or "dir\.") is never a listed file.
    if (IsDirectoryEntryPath(stored)) return false;
    if (batchNext < batchFiles.size() && stored == batchFiles[batchNext]) {
        ++batchNext;
        return true;
    }
    if (!batchIndexBuilt) {
        batchIndex.Reset(batchFiles.size());
        for (std::size_t i = 0; i < batchFiles.size(); ++i) batchIndex.Emplace(batchFiles[i], static_cast<int>(i));
        batchIndexBuilt = true;
    }
    const int* found = batchIndex.Find(stored);
    if (found == nullptr) return false;
    batchNext = static_cast<std::size_t>(*found) + 1;
    return true;
}

void UserFileArray::ClearBatchLists() {
    batchRoot.reset();
    batchScanned.clear();
    batchDirectories.clear();
    std::vector<const char*>().swap(batchFiles);
    batchNext = 0;
    batchIndexBuilt = false;
    batchIndex.Clear();
}

void UserFileArray::BeginBatch() {
    batchOpen = true;
    ClearBatchLists();
}

void UserFileArray::EndBatch() {
    batchOpen = false;
    ClearBatchLists();
    RemoveDuplicates();
}

void UserFileArray::BeginRootPass() {
    rootPassOpen = true;
    if (!batchOpen) batchRoot.reset();
}

void UserFileArray::EndRootPass() {
    rootPassOpen = false;
    if (!batchOpen) batchRoot.reset();
}

platform::confine::RealRoot& UserFileArray::HeldRoot(const std::string& root,
                                                     std::optional<platform::confine::RealRoot>& local) {
    if (!batchOpen && !rootPassOpen) return local.emplace(root);
    if (!batchRoot || batchRoot->given() != root) batchRoot.emplace(root);
    return *batchRoot;
}

}  // namespace vxq
