#include "common/ini_helpers.h"

#include "platform/ini/ini_profile.h"
#include "platform/text/ascii.h"

#include <cstring>
#include <vector>

namespace {

bool SameTextIgnoringCase(const char* a, const char* b) {
    return platform::ascii::equalIgnoringCase(a != nullptr ? a : "", b != nullptr ? b : "");
}

}  // namespace

int ReadIniString(const char* section, const char* key, const char* defaultText, char* buffer, int size,
                  const char* file, const char* altKey) {
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    const std::size_t bufferSize = static_cast<std::size_t>(size);
    std::size_t length = platform::getProfileString(section, key, defaultText, buffer, bufferSize, file);
    if (altKey == nullptr || !SameTextIgnoringCase(buffer, defaultText)) {
        return static_cast<int>(length);
    }
    std::vector<char> work(bufferSize);
    length = platform::getProfileString(section, altKey, buffer, work.data(), bufferSize, file);
    if (!SameTextIgnoringCase(work.data(), buffer)) {
        std::memcpy(buffer, work.data(), length + 1);
    }
    return static_cast<int>(length);
}

int ReadIniInt(const char* section, const char* key, int defaultValue, const char* file, const char* altKey) {
    const int first = static_cast<int>(platform::getProfileInt(section, key, defaultValue, file));
    if (altKey == nullptr) {
        return first;
    }
    return static_cast<int>(platform::getProfileInt(section, altKey, first, file));
}
