// Forgekit: the disc image's file list, shared by the table builder and the image builder.
//
// DiscFile and DiscFileIterator are plain classes whose data members the importing libraries read
// and write directly, so their member order is part of this library's interface. DvdFiles is the
// one process-wide list of the user files of the image being built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string_view>

// One entry of the disc image: a file, or a directory marker (a name whose last character is ".").
class DiscFile {
public:
    DiscFile();
    ~DiscFile();                                 // deletes the name copy; does not unlink the entry
    DiscFile& operator=(const DiscFile& other);  // copies all seven members as they stand

    // Records and their name copies come from Forgekit's record heap, which cuts them from large
    // blocks. Records may be larger records that begin with a DiscFile (the image builder adds
    // three words); a list deletes them through this class, and this operator releases the whole
    // allocation after destroying the DiscFile part.
    static void* operator new(std::size_t size);
    static void operator delete(DiscFile* entry, std::destroying_delete_t);
    // The memory of a record whose construction did not complete.
    static void operator delete(void* memory);

    const char* GetName();
    uint32_t GetOffset();
    uint32_t GetLength();
    uint32_t GetAlignment();
    bool GetHandEditFlag();
    void SetName(char* name);             // null changes nothing; otherwise stores a heap copy
    void SetName(std::string_view name);  // stores a heap copy of name up to its first zero byte
    void SetOffset(uint32_t value);
    void SetLength(uint32_t value);
    void SetAlignment(uint32_t value);
    void SetHandEditFlag(bool flag);

    char* name;
    uint32_t offset;
    uint32_t length;
    uint32_t alignment;  // 0: none
    int32_t handEdit;    // 0 or 1
    DiscFile* next;
    DiscFile* prev;
};

// A doubly linked list that owns its entries from the moment they are added.
class DiscFileList {
public:
    DiscFileList();
    ~DiscFileList();                                     // Clear()
    DiscFileList& operator=(const DiscFileList& other);  // shares the other's entries as they stand

    bool Add(DiscFile* entry);  // appends; always true
    void Clear();               // deletes every entry
    int GetCount();

    DiscFile* first;
    DiscFile* last;
    int32_t count;
};

// Walks a list once, forwards or backwards; a new iterator serves each walk.
class DiscFileIterator {
public:
    explicit DiscFileIterator(DiscFileList& walked);

    void First();
    void Last();
    void Next();
    void Prev();
    bool IsDone();
    DiscFile* CurrentItem();

    DiscFileList& list;
    DiscFile* current;
    bool done;
};

// The user files of the image being built.
extern DiscFileList DvdFiles;

// Splits `path` at its last backslash (a forward slash does not count): `name` gets the text
// after it, `dir` the text before it. False, with both outputs untouched, when there is none.
// The caller's buffers hold at least 260 bytes; a path of 260 characters or more is refused
// (false) rather than cut.
bool SplitPath(const char* path, char* name, char* dir);

// Writes the value as four bytes, most significant first.
void FileWrite32(uint32_t value, FILE* file);
