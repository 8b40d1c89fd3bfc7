#include "Flayd/layout/file_alignment_array.h"

#include "common/string_helpers.h"

namespace vxq {

FileAlignmentArray::~FileAlignmentArray() { RemoveAll(); }

void FileAlignmentArray::Append(const char* extension, int alignment) {
    auto* record = new FileAlignmentRecord{StrDup(extension == nullptr ? "" : extension), alignment};
    Add(record);
    if (indexValid_) IndexRecord(GetCount() - 1);
}

void FileAlignmentArray::Remove(int index) {
    FileAlignmentRecord* record = Record(index);
    if (record == nullptr) return;
    RemoveAt(index);
    delete[] record->extension;
    delete record;
    indexValid_ = false;
}

void FileAlignmentArray::RemoveAll() {
    for (int i = GetCount() - 1; i >= 0; --i) Remove(i);
    exactIndex_.clear();
    foldedIndex_.clear();
    indexValid_ = true;
}

void FileAlignmentArray::IndexRecord(int index) const {
    const char* extension = Record(index)->extension;
    exactIndex_.emplace(extension, index);
    foldedIndex_.emplace(extension, index);
}

void FileAlignmentArray::BuildIndex() const {
    if (indexValid_) return;
    exactIndex_.clear();
    foldedIndex_.clear();
    for (int i = 0; i < GetCount(); ++i) IndexRecord(i);
    indexValid_ = true;
}

int FileAlignmentArray::FindExact(const char* extension) const {
    if (extension == nullptr) return -1;
    BuildIndex();
    const auto found = exactIndex_.find(extension);
    return found == exactIndex_.end() ? -1 : found->second;
}

int FileAlignmentArray::FindIgnoringCase(const char* extension) const {
    if (extension == nullptr) return -1;
    BuildIndex();
    const auto found = foldedIndex_.find(std::string_view(extension));
    return found == foldedIndex_.end() ? -1 : found->second;
}

}  // namespace vxq
