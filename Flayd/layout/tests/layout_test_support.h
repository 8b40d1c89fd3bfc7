#pragma once

// Shared fixture of the layout library tests: a temporary directory with its own settings hives,
// a DVD root to fill, a fresh description and recorders for the library's callbacks.

#include "Flayd/layout/DvdFileLayoutDescriptor.h"
#include "Flayd/layout/tests/user_file_paths.h"
#include "platform/drives/drive_table.h"
#include "platform/settings/settings_store.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace layout_test {

namespace fs = std::filesystem;

struct Recorder {
    std::vector<std::pair<int, std::string>> messages;
    std::vector<int> progress;

    static void Message(void* ud, int kind, const char* format, ...) {
        char text[2048];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        static_cast<Recorder*>(ud)->messages.emplace_back(kind, text);
    }
    static void Progress(void* ud, int percent) { static_cast<Recorder*>(ud)->progress.push_back(percent); }

    std::vector<std::string> Of(int kind) const {
        std::vector<std::string> out;
        for (const auto& [k, text] : messages) {
            if (k == kind) out.push_back(text);
        }
        return out;
    }
};

struct Entry {
    std::string path, extension;
    int length = 0;
    bool handEdited = false;
    int alignment = 0;
    bool operator==(const Entry&) const = default;
};

inline void PrintTo(const Entry& e, std::ostream* os) {
    *os << e.path << "," << e.extension << "," << e.length << "," << e.handEdited << "," << e.alignment;
}

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir / "dvdroot";
        fs::create_directories(root);
        d = CreateVXQ();
        ASSERT_NE(d, nullptr);
    }

    void TearDown() override { DestroyVXQ(d); }

    // A file of `size` bytes below the DVD root; rel uses '/'.
    void MakeFile(const std::string& rel, std::size_t size = 0) {
        kit_test::writeFile(root / rel, std::string(size, 'x'));
    }

    // Links below the DVD root that lead out of it, each by another way, beside the file sub/a.bin
    // that stays inside: a directory link "etc" to a directory outside that holds "passwd", a file
    // link "passwd" to that file, a chain "chain" ending in that link, a link "up" to the root's
    // parent (so up\outside\passwd leads out), and a loop "loop" of two links.
    static constexpr const char* kLeadingOut[] = {"etc\\passwd",         "passwd", "chain",
                                                  "up\\outside\\passwd", "loop",   "etc\\."};
    void MakeLinksLeadingOut() {
        MakeFile("sub/a.bin", 3);
        kit_test::writeFile(dir / "outside" / "passwd", "root:x:0:0");
        fs::create_directory_symlink(dir / "outside", root / "etc");
        fs::create_symlink(dir / "outside" / "passwd", root / "passwd");
        fs::create_symlink("passwd", root / "chain");
        fs::create_directory_symlink("..", root / "up");
        fs::create_symlink("loop.2", root / "loop");
        fs::create_symlink("loop", root / "loop.2");
    }

    // Maps drive letter E to the DVD root's parent, so that E:\dvdroot is the DVD root.
    void MapDriveE() { ASSERT_TRUE(kit_test::ScratchSettings::mapDrive('E', dir.string())); }

    void UseRoot() { d->SetDvdRoot(root.c_str()); }

    std::vector<std::string> Paths() { return UserFilePaths(d); }

    Entry At(int i) {
        const char* path = nullptr;
        const char* extension = nullptr;
        Entry e;
        d->GetUserFile(i, &path, &extension, &e.length, &e.handEdited, &e.alignment);
        e.path = path;
        e.extension = extension;
        return e;
    }

    kit_test::ScratchDir scratch{"vxq-test"};
    kit_test::ScratchSettings settings{scratch.path()};
    fs::path dir = scratch.path();
    fs::path root;
    DvdFileLayoutDescriptor* d = nullptr;
    Recorder rec;
};

}  // namespace layout_test
