/*
 * Tests VersionResourceInfo against probe programs and a probe library whose paths come from the
 * build as macros. A record that is read must give the expected fixed fields and exact,
 * case-sensitive string lookups, with an empty string for a missing name. Each constructor failure
 * is caught as a thrown EError value, with one case per reason. The default constructor and a
 * module handle must both answer for the module holding the calling code.
 */
#include "common/version_resource_info.h"
#include "common/module_handle.h"
#include "common/tests/version_probe_library.h"

#include "platform/module/module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(VersionResourceInfoTest, ReadsTheRecordOfABuiltProgram) {
    VersionResourceInfo info(VERSIONED_PROBE);
    EXPECT_EQ(info.signature, 0xFEEF04BDu);
    EXPECT_EQ(info.fileVersionMS, (2u << 16) | 3u);
    EXPECT_EQ(info.fileVersionLS, (4u << 16) | 5u);
    EXPECT_EQ(info.productVersionMS, (7u << 16) | 0u);
    EXPECT_EQ(info.fileType, 1u);
    EXPECT_STREQ(info.GetString("ProductName"), "Probe Product");
    EXPECT_STREQ(info.GetString("FileDescription"), "version probe program");
    EXPECT_STREQ(info.GetString("FileVersion"), "2.3.4.5");
    EXPECT_STREQ(info.GetString("Flavour"), "plain");
    EXPECT_STREQ(info.GetString("NoSuchValue"), "");
    EXPECT_STREQ(info.GetString("productname"), "");  // names are exact
    EXPECT_STREQ(info.GetPrefix(), "\\StringFileInfo\\040704e4\\");
}

TEST(VersionResourceInfoTest, ConstructorFailures) {
    struct Case {
        std::string file;
        VersionResourceInfo::EError expected;
    };
    const Case cases[] = {
        {UNVERSIONED_PROBE, VersionResourceInfo::NoVersionInfo},
        {NO_TRANSLATION_PROBE, VersionResourceInfo::NoTranslation},
        {std::string(UNVERSIONED_PROBE) + ".missing", VersionResourceInfo::FileMissing},
        {std::filesystem::path(UNVERSIONED_PROBE).parent_path().string(), VersionResourceInfo::NoVersionInfo},
    };
    for (const Case& c : cases) {
        try {
            VersionResourceInfo info(c.file.c_str());
            ADD_FAILURE() << c.file << " gave a record";
        } catch (VersionResourceInfo::EError error) {
            EXPECT_EQ(error, c.expected) << c.file;
        }
    }
    try {
        // A null module handle has no file name to read, which must give NoModuleName.
        VersionResourceInfo info(static_cast<ModuleHandle>(nullptr));
        ADD_FAILURE() << "a null module gave a record";
    } catch (VersionResourceInfo::EError error) {
        EXPECT_EQ(error, VersionResourceInfo::NoModuleName);
    }
}

// The default constructor and the module handle answer for the module that holds the calling
// code: this test program here, the probe library inside the library.
TEST(VersionResourceInfoTest, OwnModuleIsTheCallersModule) {
    // Both paths are made canonical so that links or relative parts cannot make the same file
    // compare unequal.
    const std::string self = std::filesystem::canonical(platform::programPath()).string();
    EXPECT_EQ(std::filesystem::canonical(GetModuleFileName(GetThisModuleHandle())).string(), self);
    VersionResourceInfo own;
    EXPECT_STREQ(own.GetString("ProductName"), "Common Test Program");

    EXPECT_EQ(std::filesystem::path(ProbeLibraryOwnModuleFile()).filename(), PROBE_LIBRARY_NAME);
    // The library's own lookup must find the library's record, not this program's.
    EXPECT_EQ(ProbeLibraryOwnProductName(), "Probe Library");

    VersionResourceInfo byHandle(GetThisModuleHandle());
    EXPECT_STREQ(byHandle.GetString("ProductName"), "Common Test Program");
}

}  // namespace
