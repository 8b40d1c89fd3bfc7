/*
 * Keeps heap copies of strings in a VirtualArray: Add stores a StrDup copy, and RemoveAt and
 * RemoveAll free each copy with FreeString before dropping its slot. GetNames rebuilds a
 * null-terminated pointer array over the stored copies without copying them again.
 */
#include "Zephlor/str_array.h"

#include "common/string_helpers.h"

TStrArray::~TStrArray() {
    delete[] names;
    RemoveAll();
}

void TStrArray::Add(const char* name) { VirtualArray::Add(StrDup(name)); }

const char* TStrArray::GetAt(int index) const { return static_cast<const char*>(VirtualArray::GetAt(index)); }

char** TStrArray::GetNames() {
    delete[] names;
    const int count = GetCount();
    names = new char*[static_cast<std::size_t>(count) + 1];
    for (int i = 0; i < count; ++i) names[i] = static_cast<char*>(VirtualArray::GetAt(i));
    names[count] = nullptr;
    return names;
}

void TStrArray::RemoveAt(int index) {
    if (index < 0 || index >= GetCount()) return;
    FreeString(static_cast<char*>(VirtualArray::GetAt(index)));
    VirtualArray::RemoveAt(index);
}

void TStrArray::RemoveAll() {
    for (int i = GetCount() - 1; i >= 0; --i) RemoveAt(i);
}
