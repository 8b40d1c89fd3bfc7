/*
 * Drives the TovekController singleton against a fake emulator running as a separate process,
 * checking the result of each operation and the command lines the fake logs. Each test points the
 * controller at the fake's port, connects, and reads back the log through Received. Every logged
 * line is a six-character command code, a space and a sequence number, followed by any text.
 * Because the controller is a singleton, TearDown terminates it so each test starts unconnected.
 * The SelectDiscImage fixture adds a scratch drive, a disc image and a layout file for the
 * image-building path.
 */
#include "emucontrol/controller/tovek_controller.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "emucontrol/tests/fake_emulator_process.h"
#include "imagebuild/Imgforge/imgforge.h"
#include "imagebuild/tests/build_fixture.h"
#include "platform/events/named_event.h"
#include "platform/testing/current_directory.h"
#include "platform/testing/environment.h"

using emucontrol_test::FakeEmulatorProcess;

namespace {

class Controller : public ::testing::Test {
protected:
    // Terminate discards the singleton, so the next Instance is a fresh controller, and the port
    // is reset to 0 so no test inherits the previous fake's port.
    void TearDown() override {
        TovekController::Instance().Terminate();
        SetTovekControllerPort(0);
    }
    TovekController& Connected(FakeEmulatorProcess& fake) {
        SetTovekControllerPort(fake.Port());
        TovekController& c = TovekController::Instance();
        EXPECT_EQ(c.Connect("127.0.0.1"), TovekResult::Ok);
        return c;
    }
};

// A logged line such as "0x8194 5" gives "0x8194" here, and 5 from SeqOf, which parses from the
// character after the space.
std::string CodeOf(const std::string& line) { return line.substr(0, 6); }
uint32_t SeqOf(const std::string& line) { return static_cast<uint32_t>(std::stoul(line.substr(7))); }

// What each fake answer makes of an operation.
TEST_F(Controller, ResultOfEachAnswer) {
    using Op = std::function<int(TovekController&)>;
    const Op openCover = [](TovekController& c) { return c.OpenCover(); };
    struct Case {
        const char* action;
        const char* code;
        Op op;
        int result;
    };
    ConsoleStatus status{};
    const Op consoleStatus = [&](TovekController& c) { return c.GetConsoleStatus(&status); };
    // Each case starts its own fake, told to give one kind of answer for one command code, and
    // pairs it with the result the controller must report.
    for (const Case& c : std::vector<Case>{
             {"ok", "0x8194", openCover, TovekResult::Ok},
             {"status:0xE5F6", "0x8194", openCover, TovekResult::Failure},
             {"status:0xE5F8", "0x8195", [](TovekController& t) { return t.CloseCover(); }, TovekResult::ErrorE5F8},
             {"status:0xE5F9", "0x8196", [](TovekController& t) { return t.ResetConsole(); }, TovekResult::ErrorE5F9},
             {"status:0x1234", "0x8197", [](TovekController& t) { return t.PowerConsoleUp(); },
              TovekResult::UnknownStatus},
             {"stale", "0x8198", [](TovekController& t) { return t.PowerConsoleDown(); }, TovekResult::Ok},
             {"ahead", "0x819C", [](TovekController& t) { return t.StopConsole(); }, TovekResult::Ok},
             {"unknown", "0x8199", [](TovekController& t) { return t.InjectConsoleError(3); }, TovekResult::Ok},
             {"short", "0x819A", consoleStatus, TovekResult::Ok},
             {"wrongclass", "0x819A", consoleStatus, TovekResult::Failure},
             {"drop", "0x8194", openCover, TovekResult::NoResponse},
             {"halfdrop", "0x8194", openCover, TovekResult::NoResponse},
             {"longtext", "0x8194", openCover, TovekResult::NoResponse},
             {"badcount", "0x8194", openCover, TovekResult::NoResponse},
         }) {
        FakeEmulatorProcess fake({"--answer", std::string(c.code) + "=" + c.action});
        TovekController& controller = Connected(fake);
        // Filling the record with 0x55 lets a failed status query prove it wrote nothing, since
        // words[0] then still reads 0x55555555.
        std::memset(&status, 0x55, sizeof status);
        EXPECT_EQ(c.op(controller), c.result) << c.action << " " << c.code;
        // Only the two status-query cases share the consoleStatus closure type, so this picks them
        // out; every other lambda has a type of its own.
        if (c.op.target_type() == consoleStatus.target_type() && std::string(c.code) == "0x819A") {
            if (c.result == TovekResult::Ok) {
                EXPECT_TRUE(status.flag1);
                EXPECT_FALSE(status.flag2);
                EXPECT_EQ(status.words[2], 3u);
                EXPECT_TRUE(status.flag3);
                EXPECT_STREQ(status.text, "console ready");
            } else {
                EXPECT_EQ(status.words[0], 0x55555555u) << "the record is left untouched";
            }
        }
        // Each case's fake dies at the end of the iteration, so the controller is dropped before
        // the next case connects to a new port.
        TovekController::Instance().Terminate();
    }
}

TEST_F(Controller, ConnectTwiceDisconnectTwiceAndNothingSentWhileDisconnected) {
    FakeEmulatorProcess fake;
    SetTovekControllerPort(fake.Port());
    TovekController& c = TovekController::Instance();
    TovekVersionInfo info{};
    // While unconnected, every call, Disconnect included, returns NotConnected without sending
    // anything; the log bears this out, since its first line comes from the first Connect.
    EXPECT_EQ(c.OpenCover(), TovekResult::NotConnected);
    EXPECT_EQ(c.GetTovekVersion(&info), TovekResult::NotConnected);
    EXPECT_EQ(c.SelectDiscImage(""), TovekResult::NotConnected);
    EXPECT_EQ(c.Disconnect(), TovekResult::NotConnected);
    ASSERT_EQ(c.Connect("127.0.0.1"), TovekResult::Ok);
    EXPECT_EQ(c.Connect("127.0.0.1"), TovekResult::AlreadyConnected);
    ASSERT_EQ(c.GetTovekVersion(&info), TovekResult::Ok);
    EXPECT_EQ(info.version[0], 2u);
    EXPECT_EQ(info.version[1], 1u);
    EXPECT_STREQ(info.text1, "Fake emulator");
    EXPECT_EQ(c.Disconnect(), TovekResult::Ok);
    EXPECT_EQ(c.Disconnect(), TovekResult::NotConnected);
    EXPECT_EQ(c.CloseCover(), TovekResult::NotConnected);
    ASSERT_EQ(c.Connect("127.0.0.1"), TovekResult::Ok);  // the fake serves the next connection
    EXPECT_EQ(c.OpenCover(), TovekResult::Ok);

    // Five lines: Connect's version query, the explicit query, Disconnect's 0x8192, the second
    // Connect's query and the open cover.
    const auto lines = fake.Received();
    std::vector<std::string> codes;
    codes.reserve(lines.size());
    for (const auto& line : lines) codes.push_back(CodeOf(line));
    EXPECT_EQ(codes, (std::vector<std::string>{"0x8193", "0x8193", "0x8192", "0x8193", "0x8194"}));
    // One counter across connections: numbers run on, Terminate takes none.
    EXPECT_EQ(SeqOf(lines[1]), SeqOf(lines[0]) + 1);
    // lines[2], the 0x8192 sent by Disconnect, sits between these two without using up a number.
    EXPECT_EQ(SeqOf(lines[3]), SeqOf(lines[1]) + 1);
    EXPECT_EQ(SeqOf(lines[4]), SeqOf(lines[3]) + 1);
}

TEST_F(Controller, VersionMismatchDisconnectsAgain) {
    FakeEmulatorProcess fake({"--version", "2.2"});
    SetTovekControllerPort(fake.Port());
    TovekController& c = TovekController::Instance();
    // Connect sends a version query (0x8193), and when the fake reports 2.2 it sends 0x8192 and
    // leaves the controller unconnected.
    EXPECT_EQ(c.Connect("127.0.0.1"), TovekResult::VersionMismatch);
    EXPECT_EQ(c.OpenCover(), TovekResult::NotConnected);
    // The fake serves one connection at a time: once the next one is answered, the first one's
    // commands have all been logged.
    EXPECT_EQ(c.Connect("127.0.0.1"), TovekResult::VersionMismatch);
    const auto lines = fake.Received();
    // The first connection's query and terminate, then at least the second connection's query.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(CodeOf(lines[0]), "0x8193");
    EXPECT_EQ(CodeOf(lines[1]), "0x8192");
}

TEST_F(Controller, AFailedVersionQueryStaysConnectedAndUnreachableEmulatorIsNotConnected) {
    {
        FakeEmulatorProcess fake({"--answer", "0x8193=status:0xE5F6"});
        SetTovekControllerPort(fake.Port());
        TovekController& c = TovekController::Instance();
        // A version query answered with a failure status gives Failure but keeps the connection
        // open, as the AlreadyConnected below shows.
        EXPECT_EQ(c.Connect("127.0.0.1"), TovekResult::Failure);
        EXPECT_EQ(c.Connect("127.0.0.1"), TovekResult::AlreadyConnected);
        c.Terminate();
    }
    uint16_t port;
    {
        // The fake is destroyed at once, leaving a port nobody listens on, so Connect fails at the
        // socket and reports NotConnected.
        FakeEmulatorProcess gone;
        port = gone.Port();
    }
    SetTovekControllerPort(port);
    EXPECT_EQ(TovekController::Instance().Connect("127.0.0.1"), TovekResult::NotConnected);
}

TEST_F(Controller, TerminateThenInstanceGivesAFreshUnconnectedController) {
    FakeEmulatorProcess fake;
    TovekController& c = Connected(fake);
    EXPECT_EQ(c.OpenCover(), TovekResult::Ok);
    // Terminate drops the instance without a Disconnect, so Instance below builds a new,
    // unconnected controller.
    c.Terminate();
    TovekController& fresh = TovekController::Instance();
    EXPECT_EQ(fresh.OpenCover(), TovekResult::NotConnected);
    EXPECT_EQ(fresh.Connect("127.0.0.1"), TovekResult::Ok);
    EXPECT_EQ(fresh.OpenCover(), TovekResult::Ok);
    // The first connection ended without a terminate command.
    for (const auto& line : fake.Received()) EXPECT_NE(CodeOf(line), "0x8192");
}

TEST_F(Controller, VersionTextsAreCutToTheirFields) {
    FakeEmulatorProcess fake({"--answer", "0x8193=longversion"});
    TovekController& c = Connected(fake);
    TovekVersionInfo info{};
    // With the 0x55 fill, a missing terminator would show up as extra characters; the fake's
    // longer texts must come back cut to 127 characters.
    std::memset(&info, 0x55, sizeof info);
    ASSERT_EQ(c.GetTovekVersion(&info), TovekResult::Ok);
    EXPECT_EQ(std::string(info.text1), std::string(127, 'v'));
    EXPECT_EQ(std::string(info.text2), std::string(127, 'w'));
}

// Selecting an image: build, flush request, then the select with the drive-form path.
class SelectDiscImage : public Controller {
protected:
    // Builds a FAT image holding Games/Demo/root/main.dol and bi2.bin copied from the scratch
    // mount, maps drive E to that mount and image, and points the apploader setting at a scratch
    // file. It then writes demo.vxq, whose DvdRoot is E:\Games\Demo\root. VARNEL_EVENTS_DIR places
    // the named events in the scratch directory.
    void SetUp() override {
        kit_test::setEnv("VARNEL_EVENTS_DIR", settings.Scratch().file("events"));
        std::filesystem::create_directories(settings.Scratch().file("events"));
        const std::string mount = settings.Scratch().file("mnt");
        settings.Scratch().makeFile("mnt/Games/Demo/root/main.dol", 3000);
        settings.Scratch().makeFile("mnt/bi2.bin", 0x2000);
        image = settings.Scratch().file("disk.img");
        fat_test::MakeImage(image, 32, 40000, {"-s", "1"});
        ASSERT_EQ(fat_test::Run({"mcopy", "-s", "-i", image, mount + "/Games", mount + "/bi2.bin", "::/"}), 0);
        settings.MapDrive('E', mount);
        settings.MapDrive('E', mount, image);
        settings.SetToolsValue("KvxApploaderPath", settings.Scratch().makeFile("apploader.img", 0x200));
        kit_test::writeFile(mount + "/Games/Demo/demo.vxq",
                            "[General]\r\nDvdRoot=E:\\Games\\Demo\\root\r\nPlacement=beg\r\n"
                            "[BB2]\r\nFstStart=0x20440\r\nFstEndAddress=0x80400000\r\n"
                            "[UserFiles]\r\nmain.dol,3000,0,0\r\n");
        layoutNative = mount + "/Games/Demo/demo.vxq";
    }
    void TearDown() override {
        Controller::TearDown();
        // Unset so that later tests do not inherit the scratch events directory.
        kit_test::unsetEnv("VARNEL_EVENTS_DIR");
    }
    std::vector<std::string> ReceivedAfterOpenCover(FakeEmulatorProcess& fake, TovekController& c) {
        EXPECT_EQ(c.OpenCover(), TovekResult::Ok);  // answered: everything before it was logged
        return fake.Received();
    }

    imagebuild_test::ScratchSettings settings;
    std::string image, layoutNative;
};

TEST_F(SelectDiscImage, BuildsFlushesAndSendsTheDriveFormPath) {
    platform::NamedEvent sync;
    bool existed = true;
    // Creating the SyncEmulationDrive event lets SelectDiscImage find the drive service; the next
    // test, which does not create it, gets DriveServiceNotRunning.
    ASSERT_EQ(platform::NamedEvent::create("SyncEmulationDrive", sync, &existed), platform::StatusCode::Ok);
    FakeEmulatorProcess fake;
    TovekController& c = Connected(fake);
    ASSERT_EQ(c.SelectDiscImage(layoutNative.c_str()), TovekResult::Ok);
    platform::NamedEvent* events[] = {&sync};
    // With a zero timeout, index 0 comes back only if the event was already set, so this checks
    // that SelectDiscImage signalled it.
    EXPECT_EQ(platform::waitAnyFor(events, 0).valueOr(-1), 0) << "the flush request was set";
    // Games_Defst.bin is written by the build, as the removal and the check below show again.
    EXPECT_TRUE(std::filesystem::exists(settings.Scratch().file("mnt/Games_Defst.bin")));

    // A drive-form path works the same, and so does a root-relative one (a backslash first, no
    // drive): it lies on the current drive, as the layout editor takes it.
    EXPECT_EQ(c.SelectDiscImage("E:\\Games\\Demo\\demo.vxq"), TovekResult::Ok);
    {
        // Sets the current directory to mnt/Games for this scope only, so the root-relative path
        // resolves on the mount mapped as E.
        kit_test::CurrentDirectory inGames(settings.Scratch().file("mnt/Games"));
        // Removed first, so that its return proves this call built the layout again.
        std::filesystem::remove(settings.Scratch().file("mnt/Games_Defst.bin"));
        EXPECT_EQ(c.SelectDiscImage("\\Games\\Demo\\demo.vxq"), TovekResult::Ok);
        EXPECT_TRUE(std::filesystem::exists(settings.Scratch().file("mnt/Games_Defst.bin")));
    }
    const auto lines = fake.Received();
    // Connect's version query, then the three selects.
    ASSERT_EQ(lines.size(), 4u);
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(CodeOf(lines[i]), "0x819B");
        // After the code and sequence number, each select carries the drive-form path, whichever
        // form was passed in.
        EXPECT_EQ(lines[i].substr(lines[i].find(' ', 7) + 1), "E:\\Games\\Demo\\demo.vxq");
    }
}

TEST_F(SelectDiscImage, NothingIsSentWithoutTheDriveServiceOrAfterABuildFailure) {
    FakeEmulatorProcess fake;
    TovekController& c = Connected(fake);
    // No drive service: the image is built, but the emulator is not asked to select it.
    EXPECT_EQ(c.SelectDiscImage(layoutNative.c_str()), TovekResult::DriveServiceNotRunning);
    // The build wrote fst.bin beside the layout even though no select was sent.
    EXPECT_TRUE(std::filesystem::exists(settings.Scratch().file("mnt/Games/Demo/fst.bin")));
    // A build failure comes back as the Imgforge result code, not a TovekResult.
    EXPECT_EQ(c.SelectDiscImage("E:\\Games\\Demo\\absent.vxq"), ImgforgeResult::CannotOpenLayout);
    // A layout on no drive: the emulator could not find its disc map.
    EXPECT_EQ(c.SelectDiscImage(settings.Scratch().file("demo.vxq").c_str()), ImgforgeResult::DiscMapFailed);
    // Two lines, Connect's query and the open cover: none of the three failed selects reached the
    // emulator.
    auto lines = ReceivedAfterOpenCover(fake, c);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(CodeOf(lines[1]), "0x8194");

    // An empty path selects without building.
    std::filesystem::remove(settings.Scratch().file("mnt/Games/Demo/fst.bin"));
    EXPECT_EQ(c.SelectDiscImage(""), TovekResult::Ok);
    EXPECT_EQ(c.SelectDiscImage(nullptr), TovekResult::Ok);
    EXPECT_FALSE(std::filesystem::exists(settings.Scratch().file("mnt/Games/Demo/fst.bin")));
    lines = fake.Received();
    ASSERT_EQ(lines.size(), 4u);
    // The select for an empty path is logged with nothing after the space that follows the
    // sequence number.
    EXPECT_EQ(lines[2], "0x819B " + std::to_string(SeqOf(lines[2])) + " ");
}

}  // namespace
