/*
 * Owns heap-allocated FileAlignmentRecord objects in a VirtualArray and keeps two lookup maps from
 * extension text to record index, one exact and one case-folded. Append adds the new record to
 * both maps while they are valid. Remove clears both maps and marks them invalid, and the next
 * FindExact or FindIgnoringCase rebuilds them from every record. The destructor frees the records
 * through RemoveAll.
 */
#include "Flayd/layout/file_alignment_array.h"

#include <memory>

namespace vxq {

FileAlignmentArray::~FileAlignmentArray() { RemoveAll(); }

void FileAlignmentArray::Append(const char* extension, int alignment) {
    // The unique_ptr frees the record if Add throws; ownership passes to the array only once Add
    // has returned.
    auto record = std::unique_ptr<FileAlignmentRecord>(
        new FileAlignmentRecord{CopyText(extension == nullptr ? "" : extension), alignment});
    Add(record.get());
    static_cast<void>(record.release());  // the array holds it now
    // While the maps are invalid the new record is skipped here, because the next rebuild covers
    // every record anyway.
    if (indexValid_) IndexRecord(GetCount() - 1);
}

void FileAlignmentArray::Remove(int index) {
    // The record leaves the array here and is deleted as the call returns.
    const std::unique_ptr<FileAlignmentRecord> record(Record(index));
    // A null record leaves the array and the maps untouched.
    if (record == nullptr) return;
    RemoveAt(index);
    // The index points at the records' texts: it goes now and is built again when next searched.
    if (indexValid_) {
        // Both maps are keyed on the records' own texts, so they are cleared before the record and
        // its text are freed as the call returns.
        exactIndex_.Clear();
        foldedIndex_.Clear();
        indexValid_ = false;
    }
}

void FileAlignmentArray::RemoveAll() {
    // Removing from the back leaves every index still to be visited unchanged.
    for (int i = GetCount() - 1; i >= 0; --i) Remove(i);
    exactIndex_.Clear();
    foldedIndex_.Clear();
    // A table with no records has empty maps, so they count as valid without a rebuild.
    indexValid_ = true;
}

void FileAlignmentArray::IndexRecord(int index) const {
    const char* extension = Record(index)->extension.get();
    exactIndex_.Emplace(extension, index);
    foldedIndex_.Emplace(extension, index);
}

void FileAlignmentArray::BuildIndex() const {
    if (indexValid_) return;
    // Both maps are emptied and sized for the current record count before every record is entered
    // again.
    exactIndex_.Reset(static_cast<std::size_t>(GetCount()));
    foldedIndex_.Reset(static_cast<std::size_t>(GetCount()));
    for (int i = 0; i < GetCount(); ++i) IndexRecord(i);
    indexValid_ = true;
}

int FileAlignmentArray::FindExact(const char* extension) const {
    if (extension == nullptr) return -1;
    BuildIndex();
    const int* found = exactIndex_.Find(extension);
    return found == nullptr ? -1 : *found;
}

int FileAlignmentArray::FindIgnoringCase(const char* extension) const {
    if (extension == nullptr) return -1;
    BuildIndex();
    const int* found = foldedIndex_.Find(extension);
    return found == nullptr ? -1 : *found;
}

}  // namespace vxq
