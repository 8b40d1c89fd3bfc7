#pragma once

// Path joining and cutting, a search for a name below a directory tree, and the path normaliser.
// The char* forms work on buffers of kPathBufferSize bytes (paths of at most 259 characters); the
// std::string forms have no length limit.
//
// Paths come in two forms: the kit's drive form (E:\Games\Root, both separators accepted) and native
// absolute paths (/srv/dvd/Games). Joining uses the separator of the form at hand: a backslash for the
// drive form and relative paths, a slash for a native absolute path.

#include <memory>
#include <string>

constexpr int kPathBufferSize = 260;

// dir becomes dir and name joined, with a separator between them unless dir is empty or already
// ends in a backslash or a slash. dir must have room for kPathBufferSize bytes; a result that does
// not fit is cut at 259 characters. Returns dir.
char* AppendPath(char* dir, const char* name);
void AppendPath(std::string& dir, const std::string& name);

// Drops one trailing separator, then keeps the drive and directory part (up to and including the
// last separator), so c:\a\b and c:\a\b\ both become c:\a\. Returns path.
char* RemoveLastPathPart(char* path);
void RemoveLastPathPart(std::string& path);

// Searches name below dir: first dir itself, then each sub-directory in name order, depth first.
// On success dir holds the full path at which name was found and size (file size) and isDirectory
// are filled when given and name lies directly in dir (a deeper find leaves them as they were). On
// failure dir ends as the starting directory with a trailing separator. A directory that cannot be
// listed counts as not holding the name; a directory reached again through a symbolic link is not
// searched twice. The process's current directory is never changed.
bool SearchFileInTree(const std::string& name, std::string& dir, unsigned* size, int* isDirectory);
// The buffer form: a found path longer than 259 characters counts as not found.
int SearchFileInTree(const char* name, char* dir, unsigned* size, int* isDirectory);

// SearchFileInTree's answer for many names below one directory: the tree is listed once, on the
// first name not found directly in the directory, and each later name costs a look-up and a few
// status calls instead of a walk of the tree. The tree must not change while the object lives.
class TreeSearch {
public:
    explicit TreeSearch(std::string dir);
    ~TreeSearch();
    TreeSearch(const TreeSearch&) = delete;
    TreeSearch& operator=(const TreeSearch&) = delete;

    // True when SearchFileInTree(name, dir, size, nullptr) on the directory would be; size is
    // filled as that call fills it.
    bool Find(const std::string& name, unsigned* size);

private:
    struct Index;
    std::string dir_;
    std::unique_ptr<Index> index_;
};

// SearchFileInTree without the directory mark; leaves the current directory as it was.
int FindFileInTree(const char* name, char* dir, unsigned* size);
// FindFileInTree on a copy of root.
bool FileExistsInTree(const char* name, const char* root, unsigned* size);
// SearchFileInTree on a copy of root with no size output.
bool PathExistsInTree(const char* name, const char* root, int* isDirectory);

// A path that begins with two slashes has its third character taken as a drive letter and becomes
// that letter, a colon and the rest from its fourth character, every slash turned into a backslash
// (//d/x/y gives d:\x\y, //c gives c:). Any other path, and any path shorter than 3 characters, is
// returned unchanged. Rewrites in place; returns path.
char* NormalizePath(char* path);

// True when the native path names a regular file (links followed) that anyone may execute.
bool IsExecutableFile(const std::string& path);
