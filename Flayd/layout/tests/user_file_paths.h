#pragma once

// A description's user-file entries as their paths, in the list's order: what the tests of the
// layout library and of the editor compare a list with.

#include "Flayd/layout/DvdFileLayoutDescriptor.h"

#include <string>
#include <vector>

namespace layout_test {

inline std::vector<std::string> UserFilePaths(DvdFileLayoutDescriptor* d) {
    std::vector<std::string> out;
    for (int i = 0; i < d->GetUserFileCount(); ++i) {
        const char* path = nullptr;
        d->GetUserFile(i, &path, nullptr, nullptr, nullptr, nullptr);
        out.emplace_back(path);
    }
    return out;
}

}  // namespace layout_test
