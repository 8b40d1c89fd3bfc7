// A settings hive of many keys, as the settings benchmarks read it.
#pragma once

#include <string>

namespace bench {

inline constexpr const char* kKitKey = "Software\\Varnel\\Discwright";

// A hive of `keys` keys as a person might keep it: a comment now and then, two values a key, and
// the kit's key with its host name ("devkit") last.
inline std::string GeneratedHiveText(int keys) {
    std::string text = "; projects of the build box\r\n";
    for (int i = 0; i < keys - 1; ++i) {
        if (i % 100 == 0) text += "\r\n# batch " + std::to_string(i / 100) + "\r\n";
        text += "[Software\\Varnel\\Projects\\Project " + std::to_string(i) + "]\r\n";
        text += "\"Path\"=sz:\"/srv/projects/p" + std::to_string(i) + "\"\r\n";
        text += "\"Builds\"=dword:" + std::to_string(10000000 + i) + "\r\n";
    }
    text += "[" + std::string(kKitKey) + "]\r\n\"HostName\"=sz:\"devkit\"\r\n";
    return text;
}

}  // namespace bench
