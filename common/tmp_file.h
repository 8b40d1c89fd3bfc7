#pragma once

// TmpFile: a temporary file that exists exactly as long as its object. The constructor creates it
// empty (exclusively, readable and writable by the owner only) in the platform's temporary
// directory ($TMPDIR, else $TEMP, else /tmp) with a unique name that begins with the prefix, and
// leaves it open for update ("w+"); the destructor closes it and removes it from disk.

#include <cstdio>

class TmpFile {
public:
    // Throws the system error code (errno) as an unsigned long when the directory does not exist or
    // the file cannot be made. An object whose constructor threw leaves no file behind.
    explicit TmpFile(const char* prefix);
    virtual ~TmpFile();

    TmpFile(const TmpFile&) = delete;
    TmpFile& operator=(const TmpFile&) = delete;

    // Closes the stream if it is open; the file stays on disk.
    void Close();
    // Opens the file again by its name with a C run-time mode, closing a stream still open first;
    // returns the stream (also kept as the object's stream), or null when it cannot be opened.
    std::FILE* Open(const char* mode);
    // The open stream, or null.
    std::FILE* GetFile() const;
    // The full file name.
    const char* GetName() const;

private:
    std::FILE* file = nullptr;
    char* name = nullptr;
};
