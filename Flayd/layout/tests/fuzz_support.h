#pragma once

// Shared set-up of the layout fuzz targets: one small DVD root and settings hives of their own,
// made once per process, and a file to put each input in.

#include "Flayd/layout/DvdFileLayoutDescriptor.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"
#include "platform/text/ascii.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace layout_fuzz {

struct Workspace {
    kit_test::ScratchDir scratch{"vxq-fuzz"};
    kit_test::ScratchSettings settings{scratch.path()};
    std::filesystem::path dir = scratch.path();
    std::filesystem::path root;
    std::filesystem::path input;

    Workspace() {
        root = dir / "root";
        std::filesystem::create_directories(root / "sub" / "[1]");
        std::ofstream(root / "a.bin") << "aaaa";
        std::ofstream(root / "sub" / "b.dat") << "bb";
        std::ofstream(root / "sub" / "[1]" / "c") << "c";
        input = dir / "input";
    }

    void Write(const unsigned char* data, std::size_t size) const {
        std::FILE* file = std::fopen(input.c_str(), "wb");
        if (file == nullptr) std::abort();
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
};

inline Workspace& TheWorkspace() {
    static Workspace workspace;
    return workspace;
}

// True when the input could name another DVD root: the fuzz targets keep to their own small tree
// (a root such as "/" would make every input a scan of the whole machine).
inline bool NamesADvdRoot(const unsigned char* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    return platform::ascii::findIgnoringCase(text, "dvdroot") != std::string_view::npos ||
           platform::ascii::findIgnoringCase(text, "dr") != std::string_view::npos;
}

inline void IgnoreMessage(void*, int, const char*, ...) {}
inline void IgnoreProgress(void*, int) {}

// Writes the input to the workspace's input file and makes a description over the workspace's
// DVD root; null for an input the fuzzers pass over.
inline DvdFileLayoutDescriptor* DescriptionForInput(const unsigned char* data, std::size_t size) {
    if (NamesADvdRoot(data, size)) return nullptr;
    TheWorkspace().Write(data, size);
    DvdFileLayoutDescriptor* description = CreateVXQ();
    description->SetDvdRoot(TheWorkspace().root.c_str());
    return description;
}

}  // namespace layout_fuzz
