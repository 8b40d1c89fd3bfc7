// The folder chooser: a chooser confined to a root directory that opens at a given directory, and
// its companion, an owned item-identifier list (one item per path component: a 16-bit byte count
// that includes itself, then the component's bytes; a count of 0 ends the list).
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/ui_types.h"

// Result codes of the list operations.
inline constexpr int kShellOk = 0;
inline constexpr int kShellNotFound = 2;  // the path does not name an existing file or directory
inline constexpr int kShellBadPath = 87;  // empty, relative, too long or unmapped drive

class PIDL {
public:
    PIDL() = default;
    virtual ~PIDL();
    PIDL(const PIDL& other);
    PIDL& operator=(const PIDL& other);

    void Free();
    // Frees the list, then takes a new zero-filled block of size bytes; false when none can be had.
    bool Alloc(unsigned size);
    // 0 without a list; else the sum of the items' byte counts plus 2 for the terminator.
    unsigned GetSize() const;
    // Replaces the list with a copy of other (bounded by maxBytes); null leaves the object empty.
    void SetIDList(const std::uint8_t* other, unsigned maxBytes = 0xFFFF);
    void Copy(const PIDL& other) { SetIDList(other.list, other.GetSize()); }
    // The list of an existing path (drive form or native; at most 260 characters).
    int FromPath(const char* path);
    // The native path the list names ("/" for an empty list of items), empty without a list.
    std::string ToNativePath() const;
    PIDL Concat(const PIDL& tail) const;

    std::uint8_t* list = nullptr;
};

// out becomes head's items followed by tail's items and terminator.
void ConcatIDLists(const PIDL& head, const PIDL& tail, PIDL& out);

class ShellSelectPath {
public:
    ShellSelectPath(const char* initialPath, const char* rootPath);
    virtual ~ShellSelectPath();
    ShellSelectPath(const ShellSelectPath&) = delete;
    ShellSelectPath& operator=(const ShellSelectPath&) = delete;

    // Opens the chooser (the UI layer's chooser service) confined to the root, at the initial
    // path; without a root, or with one that cannot be read, it offers the whole file system. The
    // chooser creates no folder and takes no typed path; a linked folder inside the root is
    // chosen as its own path. True when a folder was chosen.
    bool Browse(platform::ui::WindowHandle owner, const char* title);
    // Null before a folder was chosen; else the chosen folder's path in the path buffer (made on
    // first use; the same buffer every time): in drive form when the root or the initial path was
    // given in drive form, else native. Null when the path cannot be given in that form or in 259
    // characters.
    char* GetPath();

    PIDL chosen;

private:
    char* pathBuffer_ = nullptr;
    char* initialPath_ = nullptr;
    char* rootPath_ = nullptr;
    bool chosenValid_ = false;
};
