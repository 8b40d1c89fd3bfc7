#pragma once

// The file-alignment table: extension (without its dot; "   " stands for files without
// extension) and alignment in bytes, in insertion order. Owns its records (the array holds them
// from Append to Remove); never sorted. The first entry of each extension is found through an
// index (exact and case folded), so that a table of any size is built and searched in linear time.

#include "Flayd/layout/owned_text.h"
#include "Flayd/layout/path_slots.h"
#include "common/virtual_array.h"

namespace vxq {

struct FileAlignmentRecord {
    OwnedText extension;
    int alignment;
};

// The key of files without extension.
inline constexpr const char kNoExtensionKey[] = "   ";

class FileAlignmentArray : public VirtualArray {
public:
    FileAlignmentArray() = default;
    ~FileAlignmentArray() override;

    FileAlignmentRecord* Record(int index) const { return static_cast<FileAlignmentRecord*>(GetAt(index)); }
    void Append(const char* extension, int alignment);
    void Remove(int index);
    void RemoveAll();
    // First entry whose extension equals the argument: exactly (case counts) or ignoring case.
    int FindExact(const char* extension) const;
    int FindIgnoringCase(const char* extension) const;

private:
    // Built on the first search after a removal; appends keep it up to date.
    void IndexRecord(int index) const;
    void BuildIndex() const;

    // Extension (the record's own text) -> index of its first record.
    mutable PathSlots<false> exactIndex_;
    mutable PathSlots<true> foldedIndex_;
    mutable bool indexValid_ = true;
};

}  // namespace vxq
