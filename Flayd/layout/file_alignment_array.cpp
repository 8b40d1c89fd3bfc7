#include "Flayd/layout/file_alignment_array.h"

#include "common/string_helpers.h"
#include "platform/text/ascii.h"

#include <cstring>

namespace vxq {

FileAlignmentArray::~FileAlignmentArray() { RemoveAll(); }

void FileAlignmentArray::Append(const char* extension, int alignment) {
    auto* record = new FileAlignmentRecord{StrDup(extension == nullptr ? "" : extension), alignment};
    Add(record);
}

void FileAlignmentArray::Remove(int index) {
    FileAlignmentRecord* record = Record(index);
    if (record == nullptr) return;
    RemoveAt(index);
    delete[] record->extension;
    delete record;
}

void FileAlignmentArray::RemoveAll() {
    for (int i = GetCount() - 1; i >= 0; --i) Remove(i);
}

int FileAlignmentArray::FindExact(const char* extension) const {
    if (extension == nullptr) return -1;
    for (int i = 0; i < GetCount(); ++i) {
        if (std::strcmp(Record(i)->extension, extension) == 0) return i;
    }
    return -1;
}

int FileAlignmentArray::FindIgnoringCase(const char* extension) const {
    if (extension == nullptr) return -1;
    for (int i = 0; i < GetCount(); ++i) {
        if (platform::ascii::equalIgnoringCase(Record(i)->extension, extension)) return i;
    }
    return -1;
}

}  // namespace vxq
