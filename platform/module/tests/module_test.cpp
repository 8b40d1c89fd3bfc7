#include "platform/module/module.h"

#include "platform/testing/environment.h"
#include "platform/testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Runs a test case in a fresh temporary directory as the current directory, with the planted
// library's marker variable set; both are undone however the case ends.
class PlantedDirectory {
public:
    PlantedDirectory() {
        previous_ = fs::current_path();
        kit_test::setEnv("KIT_PLANTED_MARKER", marker());
        fs::current_path(dir_);
    }
    ~PlantedDirectory() {
        kit_test::unsetEnv("KIT_PLANTED_MARKER");
        fs::current_path(previous_);
    }
    bool ready() const { return !dir_.empty(); }
    const fs::path& dir() const { return dir_; }
    fs::path marker() const { return dir_ / "loaded"; }

private:
    kit_test::ScratchDir scratch_{"module-plant"};
    fs::path dir_ = scratch_.path();
    fs::path previous_;
};

TEST(ModuleTest, KitNamesMapToLibraryFiles) {
    struct Case {
        const char* kitName;
        const char* file;  // null: refused
    } cases[] = {
        {"VXQ.DLL", "libVXQ.so"},
        {"Zephlor.Dll", "libZephlor.so"},
        {"Imgforge.dll", "libImgforge.so"},
        {"Forgekit", "libForgekit.so"},
        {"libTocforge.so", "libTocforge.so"},
        {"", nullptr},
        {".dll", nullptr},
        {"../VXQ.DLL", nullptr},
        {"sub/VXQ.DLL", nullptr},
        {"sub\\VXQ.DLL", nullptr},
        {"/usr/lib/libc.so.6", nullptr},
    };
    for (const auto& c : cases) {
        const auto file = platform::moduleFileName(c.kitName);
        EXPECT_EQ(file.has_value(), c.file != nullptr) << c.kitName;
        if (file && c.file) {
            EXPECT_EQ(*file, c.file);
            EXPECT_EQ(*platform::modulePath(c.kitName), platform::kitLibraryDirectory() + "/" + c.file);
        }
    }
}

TEST(ModuleTest, LoadsFromTheKitLibraryDirectoryAndFindsSymbols) {
    EXPECT_EQ(fs::canonical(MODULE_PROBE).parent_path(), fs::path(platform::kitLibraryDirectory()));
    auto module = platform::Module::load("ModuleProbe.DLL");
    ASSERT_TRUE(module) << module.status();
    EXPECT_EQ(module->path(), platform::kitLibraryDirectory() + "/libModuleProbe.so");
    auto answer = module->function<int (*)()>("ModuleProbeAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(module->symbol("NoSuchSymbol"), nullptr);
    EXPECT_EQ(platform::moduleFileContaining(reinterpret_cast<void*>(answer)), module->path());
    EXPECT_EQ(platform::moduleFileContaining(reinterpret_cast<void*>(&platform::programPath)), platform::programPath());
    module->unload();
    EXPECT_FALSE(module->loaded());

    const auto missing = platform::Module::load("NoSuchModule.dll");
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.status().message().find("libNoSuchModule.so"), std::string::npos) << missing.status();
    const auto relative = platform::Module::loadFile("libModuleProbe.so");  // relative: refused
    EXPECT_EQ(relative.code(), platform::StatusCode::InvalidArgument);
    EXPECT_EQ(relative.status().message(), "not an absolute path: libModuleProbe.so");
}

// A library planted in the current directory is never loaded, even under the name of a kit module
// or of one that exists in the library directory.
TEST(ModuleTest, LibraryPlantedInTheCurrentDirectoryIsNeverLoaded) {
    PlantedDirectory planted;
    ASSERT_TRUE(planted.ready());
    const fs::path& dir = planted.dir();
    const fs::path marker = planted.marker();
    for (const char* name : {"libPlantedKit.so", "libModuleProbe.so", "PlantedKit.dll"}) {
        fs::copy_file(PLANTED_PROBE, dir / name);
    }

    EXPECT_FALSE(platform::Module::load("PlantedKit.DLL"));
    EXPECT_FALSE(platform::Module::load("libPlantedKit.so"));
    EXPECT_FALSE(platform::Module::loadFile("libPlantedKit.so"));
    EXPECT_FALSE(platform::Module::loadFile("./libPlantedKit.so"));
    auto real = platform::Module::load("ModuleProbe.dll");
    ASSERT_TRUE(real) << real.status();
    EXPECT_EQ(real->function<int (*)()>("ModuleProbeAnswer")(), 42);  // not the planted copy
    EXPECT_FALSE(fs::exists(marker));

    // The planted file itself is a working library: loaded on purpose by absolute path, it marks.
    auto copy = platform::Module::loadFile((dir / "libPlantedKit.so").string());
    ASSERT_TRUE(copy) << copy.status();
    EXPECT_TRUE(fs::exists(marker));
}

}  // namespace
