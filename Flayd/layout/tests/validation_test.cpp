// Validation against the DVD root and the texts of the status bits.

#include "layout_test_support.h"

#include "platform/module/module.h"

namespace layout_test {
namespace {

using ValidationTest = LayoutTest;

TEST_F(ValidationTest, MissingDvdRootVerifiesAs26Whatever) {
    d->SetDvdRoot((dir / "none").c_str());
    EXPECT_EQ(d->CheckDvdRoot(), 8);
    EXPECT_EQ(d->Verify(), 26);
}

TEST_F(ValidationTest, GameAppAndUserFileBits) {
    MakeFile("data/gameapp.bxe", 4);
    MakeFile("other.bin", 4);
    UseRoot();
    const struct {
        const char* gameApp;
        bool listed;
        bool onDisk;
        int gameAppBits;
    } cases[] = {
        {"gameapp.bxe", true, true, 0},
        {"GAMEAPP.BXE", true, true, 2},   // the list ignores case, the file system does not
        {"gameapp.bxe", true, false, 2},  // in the list, gone from the disk
        {"gameapp.bxe", false, true, 4},
        {"gameapp.bxe", false, false, 6},
    };
    for (const auto& c : cases) {
        d->RemoveAllUserFiles();
        MakeFile("data/gameapp.bxe", 4);
        ASSERT_TRUE(d->SetUserFile(c.listed ? "data\\gameapp.bxe" : "other.bin", 4, false, 0));
        if (!c.onDisk) fs::remove(root / "data" / "gameapp.bxe");
        d->SetGameApp(c.gameApp);
        char scratch[260];
        EXPECT_EQ(d->CheckGameApp(scratch), c.gameAppBits) << c.gameApp << c.listed << c.onDisk;
        if (c.gameAppBits & 2) {
            EXPECT_EQ(std::string(scratch), root.string() + "/");
        } else if (std::string(c.gameApp) == "gameapp.bxe") {
            EXPECT_EQ(std::string(scratch), (root / "data" / "gameapp.bxe").string());
        }
        const int userFileBit = (c.listed && !c.onDisk) ? 16 : 0;
        EXPECT_EQ(d->Verify(), c.gameAppBits | userFileBit) << c.gameApp << c.listed << c.onDisk;
        EXPECT_EQ(d->CheckUserFile(0, 0), userFileBit);
    }
}

TEST_F(ValidationTest, TrailingSeparatorOnTheDvdRootVerifiesTheSame) {
    MakeFile("gameapp.bxe", 1);
    MapDriveE();
    d->SetDvdRoot("E:\\dvdroot\\");
    ASSERT_TRUE(d->SetUserFile("gameapp.bxe", 1, false, 0));
    EXPECT_EQ(d->CheckDvdRoot(), 0);
    EXPECT_EQ(d->Verify(), 0);
    d->SetDvdRoot("//e/dvdroot");
    EXPECT_EQ(d->Verify(), 0);
    d->SetDvdRoot("Q:\\dvdroot");  // a drive the table does not map
    EXPECT_EQ(d->Verify(), 26);
}

// A verify looks at the disc as it is when it runs, and the checks of single entries that follow it
// answer as it found: with the DVD root native and in drive form, after a load, after files went
// and came back, and for entries pasted from the cut buffer.
TEST_F(ValidationTest, VerifyAsksTheDiscAnewAndTheChecksThatFollowAgreeWithIt) {
    MapDriveE();
    for (const std::string& rootText : {root.string(), std::string("E:\\dvdroot")}) {
        SCOPED_TRACE(rootText);
        for (const char* name : {"a.bin", "b.bin", "c.bin"}) MakeFile(name, 3);
        d->ResetToDefaults();
        d->SetDvdRoot(rootText.c_str());
        ASSERT_TRUE(d->ReplaceUserFiles(nullptr, nullptr, nullptr));
        const std::string layout = (dir / "v.vxq").string();
        ASSERT_TRUE(d->Save(layout.c_str(), nullptr, nullptr, nullptr));
        ASSERT_TRUE(d->Load(layout.c_str(), true, nullptr, nullptr, nullptr));
        ASSERT_EQ(Paths(), (std::vector<std::string>{".", "a.bin", "b.bin", "c.bin"}));
        const auto checks = [&] {
            std::vector<int> bits;
            bits.reserve(d->GetUserFileCount());
            for (int i = 0; i < d->GetUserFileCount(); ++i) bits.push_back(d->CheckUserFile(i, 0));
            return bits;
        };
        EXPECT_EQ(checks(), (std::vector<int>{0, 0, 0, 0}));

        fs::remove(root / "b.bin");
        EXPECT_EQ(d->Verify() & 16, 16);
        EXPECT_EQ(checks(), (std::vector<int>{0, 0, 16, 0}));

        MakeFile("b.bin", 3);
        fs::remove(root / "c.bin");
        EXPECT_EQ(d->Verify() & 16, 16);
        EXPECT_EQ(checks(), (std::vector<int>{0, 0, 0, 16}));

        // Cut and pasted back in front: the pasted entry is asked for on its own.
        ASSERT_TRUE(d->CutUserFile(3));
        ASSERT_TRUE(d->PasteCutBuffer(0, true));
        EXPECT_EQ(checks(), (std::vector<int>{16, 0, 0, 0}));
        MakeFile("c.bin", 3);
        EXPECT_EQ(d->Verify() & 16, 0);
        EXPECT_EQ(checks(), (std::vector<int>{0, 0, 0, 0}));
    }
}

TEST_F(ValidationTest, ErrorTextsTable) {
    EXPECT_STREQ(d->GetErrorText(64, false), "KVX DVD File Layout Description Editor");
    const struct {
        int bit;
        const char* plain;
        const char* withArgument;
    } cases[] = {
        {0, "No Errors found.", "No Errors found."},
        {1, "Invalid App Loader path.", "Invalid App Loader path: \"%s\"."},
        {2, "Invalid GameApp path.", "Invalid GameApp path: \"%s\"."},
        {4, "GameApp not in User File list.", "GameApp not in User File list: \"%s\"."},
        {8, "Invalid DVD Root path.", "Invalid DVD Root path: \"%s\"."},
        {16, "Invalid User File path.", "Invalid User File path: \"%s\"."},
        {32, "Invalid VXQ File Revision.", "Invalid VXQ File Revision \"%d\"."},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(d->GetErrorText(c.bit, false), c.plain);
        EXPECT_STREQ(d->GetErrorText(c.bit, true), c.withArgument);
        EXPECT_STREQ(d->GetErrorText(3, true), c.withArgument);  // no bit: the last text stays
    }
}

TEST(VxqModuleTest, TheSharedLibraryExportsItsTwoFunctionsAndCarriesItsStrings) {
    const std::string library = (fs::current_path() / "lib" / "libVXQ.so").string();
    auto module = platform::Module::loadFile(library);
    ASSERT_TRUE(module) << module.status();
    auto create = module->function<CreateVXQFunction>("CreateVXQ");
    auto destroy = module->function<DestroyVXQFunction>("DestroyVXQ");
    ASSERT_NE(create, nullptr);
    ASSERT_NE(destroy, nullptr);
    DvdFileLayoutDescriptor* description = create();
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->GetSupportedFileRevision(), 1);
    EXPECT_STREQ(description->GetErrorText(16, true), "Invalid User File path: \"%s\".");
    destroy(description);
    destroy(nullptr);
}

}  // namespace
}  // namespace layout_test
