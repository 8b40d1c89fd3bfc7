// What the tests of the editor's user-file commands and of its lists share, without a window:
// scratch settings hives (the profile, the drive table), a DVD root to fill and a description from
// the layout library on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Flayd/layout/DvdFileLayoutDescriptor.h"
#include "Flayd/layout/tests/user_file_paths.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"

namespace listtest {

namespace fs = std::filesystem;

class DescriptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::path(scratch.path()) / "dvdroot";
        fs::create_directories(root);
        d = CreateVXQ();
        ASSERT_NE(d, nullptr);
        d->SetDvdRoot(root.c_str());
    }
    void TearDown() override { DestroyVXQ(d); }

    // A file of `size` bytes below the DVD root (rel with '/').
    void MakeFile(const std::string& rel, std::uint64_t size = 0) { scratch.makeFile("dvdroot/" + rel, size); }
    // Entries "f0.bin", "f1.bin", ... of lengths 10, 11, ..., each with its file; the description
    // then counts as unmodified.
    void AddFiles(int count) {
        for (int i = 0; i < count; ++i) {
            const std::string name = "f" + std::to_string(i) + ".bin";
            MakeFile(name, 10 + static_cast<std::uint64_t>(i));
            ASSERT_TRUE(d->SetUserFile(name.c_str(), 10 + i, false, 32));
        }
        d->SetModified(false);
    }
    // Maps drive letter E to the scratch directory, so that E:\dvdroot is the DVD root.
    void MapDriveE() { ASSERT_TRUE(kit_test::ScratchSettings::mapDrive('E', scratch.path())); }

    // The entries as their paths.
    std::vector<std::string> Paths() const { return layout_test::UserFilePaths(d); }
    // Paths of the entries f<n>.bin in the order given.
    static std::vector<std::string> Named(const std::vector<int>& numbers) {
        std::vector<std::string> out;
        out.reserve(numbers.size());
        for (int n : numbers) out.push_back("f" + std::to_string(n) + ".bin");
        return out;
    }

    kit_test::ScratchDir scratch{"flayd-gui"};
    kit_test::ScratchSettings settings{scratch.makeDir("settings")};
    fs::path root;
    DvdFileLayoutDescriptor* d = nullptr;
};

}  // namespace listtest
