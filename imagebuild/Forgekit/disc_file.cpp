/*
 * Implements the disc file record on Forgekit's record heap. Records and their private
 * zero-terminated name copies are allocated there and released there.
 */
#include "imagebuild/Forgekit/disc_file.h"

#include <cstring>

#include "imagebuild/Forgekit/record_heap.h"

DiscFile::DiscFile() : name(nullptr), offset(0), length(0), alignment(0), handEdit(0), next(nullptr), prev(nullptr) {}

DiscFile::~DiscFile() { forgekit::ReleaseRecordBytes(name); }

DiscFile& DiscFile::operator=(const DiscFile& other) {
    if (this == &other) return *this;
    name = other.name;
    offset = other.offset;
    length = other.length;
    alignment = other.alignment;
    handEdit = other.handEdit;
    next = other.next;
    prev = other.prev;
    return *this;
}

void* DiscFile::operator new(std::size_t size) { return forgekit::AllocateRecordBytes(size); }

// Releasing by the record's address drops one hold on its heap block, whatever the record's size,
// so a larger record that begins with a DiscFile is freed whole.
void DiscFile::operator delete(DiscFile* entry, std::destroying_delete_t) {
    entry->~DiscFile();
    forgekit::ReleaseRecordBytes(entry);
}

void DiscFile::operator delete(void* memory) { forgekit::ReleaseRecordBytes(memory); }

const char* DiscFile::GetName() { return name; }
uint32_t DiscFile::GetOffset() { return offset; }
uint32_t DiscFile::GetLength() { return length; }
uint32_t DiscFile::GetAlignment() { return alignment; }
bool DiscFile::GetHandEditFlag() { return handEdit != 0; }

void DiscFile::SetName(char* newName) {
    if (newName) SetName(std::string_view(newName));
}

void DiscFile::SetName(std::string_view newName) {
    // A view with an embedded zero is cut there, so "ab\0cd" stores "ab"; with no zero, find gives
    // npos and substr keeps it all.
    newName = newName.substr(0, newName.find('\0'));
    char* copy = static_cast<char*>(forgekit::AllocateRecordBytes(newName.size() + 1));
    std::memcpy(copy, newName.data(), newName.size());
    copy[newName.size()] = '\0';
    // The old name is released only after the copy is made, so passing a view of the current name
    // works, and a throwing allocation leaves the old name in place.
    forgekit::ReleaseRecordBytes(name);
    name = copy;
}

void DiscFile::SetOffset(uint32_t value) { offset = value; }
void DiscFile::SetLength(uint32_t value) { length = value; }
void DiscFile::SetAlignment(uint32_t value) { alignment = value; }
void DiscFile::SetHandEditFlag(bool flag) { handEdit = flag ? 1 : 0; }
