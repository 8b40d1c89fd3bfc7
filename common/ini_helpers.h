#pragma once

// INI reads with an alternative key, on the platform's profile reader.

namespace platform {
class ProfileFile;
}

// Reads key of section from file into buffer (size bytes). The first key wins unless it is missing
// or gives defaultText (compared without regard to case); then altKey, when given, is read with the
// first text as its default, and its text is taken when it differs (again ignoring case). Returns
// the length that the last profile read reported. size <= 0 reads nothing and returns 0.
int ReadIniString(const char* section, const char* key, const char* defaultText, char* buffer, int size,
                  const char* file, const char* altKey);

// Reads key of section from file as a number (default defaultValue). When altKey is given, it is read
// with that result as its default, so the alternative key wins whenever it is present.
int ReadIniInt(const char* section, const char* key, int defaultValue, const char* file, const char* altKey);

// The same reads from a file read once (for files read key by key, such as numbered lists).
int ReadIniString(const platform::ProfileFile& profile, const char* section, const char* key, const char* defaultText,
                  char* buffer, int size, const char* altKey);
int ReadIniInt(const platform::ProfileFile& profile, const char* section, const char* key, int defaultValue,
               const char* altKey);
