/*
 * Reads an INI value under a first key and, when given, an alternative key, for both the
 * path-based profile reader and an already loaded ProfileFile. Each public function wraps its
 * reader in a lambda with the section and file bound and hands it to one shared template. The
 * string rule and the number rule therefore each live in one place.
 */
#include "common/ini_helpers.h"

#include "platform/ini/ini_profile.h"
#include "platform/text/ascii.h"

#include <cstring>
#include <vector>

namespace {

// Null counts as empty, so a null default compares equal to an empty answer.
bool SameTextIgnoringCase(const char* a, const char* b) {
    return platform::ascii::equalIgnoringCase(a != nullptr ? a : "", b != nullptr ? b : "");
}

// The alternative-key rule on any string reader: get(key, defaultText, buffer, size).
template <typename Get>
int ReadWithAltKey(const Get& get, const char* key, const char* defaultText, char* buffer, int size,
                   const char* altKey) {
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    const std::size_t bufferSize = static_cast<std::size_t>(size);
    std::size_t length = get(key, defaultText, buffer, bufferSize);
    // The first answer stands unless it matches the default; for example, with default "none", a
    // first read giving "NONE" still sends the lookup on to the alternative key.
    if (altKey == nullptr || !SameTextIgnoringCase(buffer, defaultText)) {
        return static_cast<int>(length);
    }
    // A separate buffer is needed because buffer is the alternative read's default and must not be
    // overwritten while it is being read.
    std::vector<char> work(bufferSize);
    length = get(altKey, buffer, work.data(), bufferSize);
    if (!SameTextIgnoringCase(work.data(), buffer)) {
        // length + 1 copies the terminator too. When the texts match, buffer already holds an
        // equal text, but the length returned is still the second read's.
        std::memcpy(buffer, work.data(), length + 1);
    }
    return static_cast<int>(length);
}

// The same rule on any number reader: get(key, defaultValue); the alternative key's default is
// the first key's answer.
template <typename Get>
int IntWithAltKey(const Get& get, const char* key, int defaultValue, const char* altKey) {
    const int first = static_cast<int>(get(key, defaultValue));
    if (altKey == nullptr) {
        return first;
    }
    // The first result is the default, so a present alternative key wins. For example, key 5 and
    // altKey 7 give 7, while a missing altKey gives 5.
    return static_cast<int>(get(altKey, first));
}

}  // namespace

int ReadIniString(const char* section, const char* key, const char* defaultText, char* buffer, int size,
                  const char* file, const char* altKey) {
    const auto get = [&](const char* name, const char* fallback, char* out, std::size_t room) {
        return platform::getProfileString(section, name, fallback, out, room, file);
    };
    return ReadWithAltKey(get, key, defaultText, buffer, size, altKey);
}

int ReadIniInt(const char* section, const char* key, int defaultValue, const char* file, const char* altKey) {
    const auto get = [&](const char* name, int fallback) {
        return platform::getProfileInt(section, name, fallback, file);
    };
    return IntWithAltKey(get, key, defaultValue, altKey);
}

int ReadIniString(const platform::ProfileFile& profile, const char* section, const char* key, const char* defaultText,
                  char* buffer, int size, const char* altKey) {
    const auto get = [&](const char* name, const char* fallback, char* out, std::size_t room) {
        return profile.getString(section, name, fallback, out, room);
    };
    return ReadWithAltKey(get, key, defaultText, buffer, size, altKey);
}

int ReadIniInt(const platform::ProfileFile& profile, const char* section, const char* key, int defaultValue,
               const char* altKey) {
    const auto get = [&](const char* name, int fallback) { return profile.getInt(section, name, fallback); };
    return IntWithAltKey(get, key, defaultValue, altKey);
}
