#pragma once

// Shared set-up of the layout fuzz targets: one small DVD root and settings hives of their own,
// made once per process under $TMPDIR, and a file to put each input in.

#include "Flayd/layout/DvdFileLayoutDescriptor.h"
#include "platform/ini/ini_profile.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"
#include "platform/text/ascii.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace layout_fuzz {

// The DVD root a description starts with (no drive maps C: in the workspace).
inline constexpr const char kDefaultRoot[] = "c:\\DVDRoot";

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
        kit_test::writeFile(input, {reinterpret_cast<const char*>(data), size});
    }
};

inline Workspace& TheWorkspace() {
    static Workspace workspace;
    return workspace;
}

// The DVD roots an input may name, all inside the workspace: the root, a folder of it, a missing
// folder and a file.
inline std::vector<std::string> ScratchRoots() {
    const std::string root = TheWorkspace().root.string();
    return {root, root + "/sub", root + "/missing", root + "/a.bin"};
}

// The input with the value of every "DvdRoot" or "dr" entry line replaced by one of ScratchRoots()
// (chosen by the value it replaces), so that inputs which name a DVD root are fuzzed too while
// every scan stays in the workspace's small tree (a root such as "/" would make each input a scan
// of the whole machine).
inline std::string RedirectDvdRoots(std::string_view text) {
    const std::vector<std::string> roots = ScratchRoots();
    std::string out;
    out.reserve(text.size());
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(begin, end - begin);
        begin = end;
        const std::size_t eq = line.find('=');
        std::string_view key = eq == std::string_view::npos ? std::string_view() : line.substr(0, eq);
        if (key.starts_with("\xEF\xBB\xBF")) key.remove_prefix(3);
        while (!key.empty() && std::isspace(static_cast<unsigned char>(key.front()))) key.remove_prefix(1);
        while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.remove_suffix(1);
        if (!platform::ascii::equalIgnoringCase(key, "DvdRoot") && !platform::ascii::equalIgnoringCase(key, "dr")) {
            out.append(line);
            continue;
        }
        const std::string_view value = line.substr(eq + 1);
        out.append(line.substr(0, eq + 1));
        out.append(roots[std::hash<std::string_view>{}(value) % roots.size()]);
        if (line.ends_with('\n')) out.push_back('\n');
    }
    return out;
}

// True when the DVD root that the input file names (as the layout reader and the command file
// read it) is the default or one of ScratchRoots(): a guard against an entry that the redirection
// missed.
inline bool NamesOnlyScratchRoots(const char* file) {
    const std::vector<std::string> roots = ScratchRoots();
    const auto allowed = [&](const std::string& value) {
        return value == kDefaultRoot || std::find(roots.begin(), roots.end(), value) != roots.end();
    };
    for (const char* section : {"General", "CommandLine"}) {
        for (const char* key : {"DvdRoot", "dr"}) {
            if (!allowed(platform::getProfileString(section, key, kDefaultRoot, file))) return false;
        }
    }
    return true;
}

inline void IgnoreMessage(void*, int, const char*, ...) {}
inline void IgnoreProgress(void*, int) {}

// Writes the input to the workspace's input file and makes a description over the workspace's
// DVD root; null for an input the fuzzers pass over.
inline DvdFileLayoutDescriptor* DescriptionForInput(const unsigned char* data, std::size_t size) {
    const std::string text = RedirectDvdRoots({reinterpret_cast<const char*>(data), size});
    TheWorkspace().Write(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    if (!NamesOnlyScratchRoots(TheWorkspace().input.c_str())) return nullptr;
    DvdFileLayoutDescriptor* description = CreateVXQ();
    description->SetDvdRoot(TheWorkspace().root.c_str());
    return description;
}

}  // namespace layout_fuzz
