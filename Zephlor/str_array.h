// TStrArray: a list of owned copies of file names on the kit's pointer array, in the order they
// were added (never sorted).
#pragma once

#include "common/virtual_array.h"

class TStrArray : public VirtualArray {
public:
    TStrArray() = default;
    ~TStrArray() override;

    // Appends a copy of name.
    void Add(const char* name);
    const char* GetAt(int index) const;
    int GetCount() const { return VirtualArray::GetCount(); }
    // A new array of the names in list order (the previous one is freed); valid until the next
    // call or the destructor.
    char** GetNames();
    void RemoveAt(int index);
    // Removes and frees every name, from the last to the first.
    void RemoveAll();

private:
    char** names = nullptr;
};
