// The device manager with real sockets, the client library, and the daemon program.
#include "driver/client/usb2ykw_client.h"
#include "driver/device_manager.h"
#include "driver/driver_log.h"
#include "driver/tests/daemon_fixture.h"
#include "driver/wire_protocol.h"

#include "platform/base/user_account.h"
#include "platform/process/process.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/scratch_dir.h"
#include "platform/usb/simulated_bus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

namespace usb2ykw::test {
namespace {

// Each plugged adapter gets its own socket, named in plug order, with the mode and group given to
// Start; unplugging one removes only its own socket.
TEST_F(DaemonTest, SocketPerDeviceWithModeAndGroupGoneAtUnplug) {
    Start(0660, 4321);
    const auto a = Plug();
    Plug();
    for (const char* name : {"USB2YKW0", "USB2YKW1"}) {
        struct stat st {};
        ASSERT_EQ(::stat((dir + "/" + name).c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        // Masking with 07777 keeps the permission bits and drops the file-type bits that S_ISSOCK
        // has just checked.
        EXPECT_EQ(st.st_mode & 07777, 0660u);
        EXPECT_EQ(st.st_gid, 4321u);
    }
    // The second device keeps the name USB2YKW1 after the first is unplugged, so names are not
    // renumbered when a device goes.
    bus.unplug(a);
    EXPECT_NE(::access((dir + "/USB2YKW0").c_str(), F_OK), 0);
    Usb2ykwClient client;
    EXPECT_FALSE(client.Open("USB2YKW0"));
    EXPECT_TRUE(client.Open("\\\\.\\USB2YKW1"));
    // PathOf joins the directory set through VARNEL_USB_DIR in SetUp with the name, even for a
    // device that is not plugged.
    EXPECT_EQ(Usb2ykwClient::PathOf("USB2YKW3"), dir + "/USB2YKW3");
}

// Two connections to one device see the same SRAM: what the writer stores at 0x8000, the reader
// reads back.
TEST_F(DaemonTest, TwoClientsShareTheDeviceAndAnUnplugEndsBoth) {
    Start();
    const auto id = Plug();
    Usb2ykwClient writer, reader;
    ASSERT_TRUE(writer.Open("USB2YKW0"));
    // The reader opens by full path, the writer by bare name; both reach the same socket.
    ASSERT_TRUE(reader.Open(dir + "/USB2YKW0"));

    // 20000 bytes is more than one 4096-byte piece (four full pieces and 3616 bytes), so the split
    // is exercised in both directions.
    const Bytes data = Pattern(20000);
    std::uint32_t n = 0;
    ASSERT_EQ(writer.SetWriteOffset(0x8000, std::nullopt), STATUS_SUCCESS);
    ASSERT_EQ(writer.Write(data.data(), static_cast<std::uint32_t>(data.size()), &n), STATUS_SUCCESS);
    EXPECT_EQ(n, data.size());
    std::uint32_t previous = 0;
    ASSERT_EQ(reader.SetReadOffset(0x8000, std::nullopt, &previous), STATUS_SUCCESS);
    Bytes back(data.size());
    ASSERT_EQ(reader.Read(back.data(), static_cast<std::uint32_t>(back.size()), &n), STATUS_SUCCESS);
    EXPECT_EQ(n, data.size());
    EXPECT_EQ(back, data);
    std::uint32_t word = 0;
    EXPECT_EQ(reader.ReadStatus(&word), STATUS_SUCCESS);
    // 0x100 is the status word that the fixture's Plug gave the simulated adapter.
    EXPECT_EQ(word, 0x100u);
    // An I/O control code that the device does not handle is refused without touching the device.
    EXPECT_EQ(writer.IoControl(0x222028, nullptr, 0, nullptr, 0, nullptr), STATUS_INVALID_DEVICE_REQUEST);

    // One client waits in a transfer that never completes, the other's request queues behind it.
    ASSERT_EQ(writer.SetTimeout(0), STATUS_SUCCESS);
    // From here on, the reader's bulk transfer on endpoint 0x82 never completes, so its read stays
    // with the device until the unplug.
    adapters[0]->injectFault({platform::UsbTransferType::Bulk, 0x82, SimulatedAdapter::FaultKind::Hang});
    auto blocked = std::async(std::launch::async, [&] {
        Bytes buf(64);
        std::uint32_t got = 0;
        return reader.Read(buf.data(), 64, &got);
    });
    // The second request is sent only once the read is known to be stuck in the adapter.
    ASSERT_TRUE(adapters[0]->waitForHang());
    auto queued = std::async(std::launch::async, [&] { return writer.ResetPipe(); });
    // Still unanswered after 20 ms: the writer's request waits behind the reader's transfer
    // instead of running beside it.
    EXPECT_EQ(queued.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    // Removing the device fails the stuck transfer, which frees the waiting request.
    bus.unplug(id);
    EXPECT_EQ(blocked.get(), STATUS_DEVICE_NOT_CONNECTED);
    const NTSTATUS queuedStatus = queued.get();
    // Queued behind the failing transfer, or refused by the removal: failed, never carried out.
    EXPECT_TRUE(queuedStatus == STATUS_DELETE_PENDING || queuedStatus == STATUS_DEVICE_NOT_CONNECTED)
        << std::hex << queuedStatus;
    // After the removal, every further request from either client fails in the same way.
    EXPECT_EQ(writer.ResetPipe(), STATUS_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(reader.ResetPipe(), STATUS_DEVICE_NOT_CONNECTED);
}

// A 3 MiB read comes back as many data frames; comparing every byte checks that none is lost or
// out of order.
TEST_F(DaemonTest, LargeReadIsStreamedInOrder) {
    Start();
    Plug();
    const Bytes sram = Pattern(3 << 20);
    adapters[0]->writeSram(0, sram);
    Usb2ykwClient client;
    ASSERT_TRUE(client.Open("USB2YKW0"));
    ASSERT_EQ(client.SetReadOffset(0, 0xFFFFFFFF), STATUS_SUCCESS);
    Bytes back(sram.size());
    std::uint32_t n = 0;
    ASSERT_EQ(client.Read(back.data(), static_cast<std::uint32_t>(back.size()), &n), STATUS_SUCCESS);
    EXPECT_EQ(n, sram.size());
    EXPECT_EQ(back, sram);
}

TEST_F(DaemonTest, IoControlBuffersTravelBothWays) {
    Start();
    Plug();
    // The adapter answers vendor request 0x50 with these four bytes.
    adapters[0]->setVendorResponse(0x50, {9, 8, 7, 6});
    adapters[0]->setEepromWindow(0x2000, 8);
    Usb2ykwClient client;
    ASSERT_TRUE(client.Open("USB2YKW0"));
    std::uint32_t info = 0;
    std::uint8_t received[4] = {};
    // info reports how many bytes came back into `received`.
    EXPECT_EQ(client.VendorRequest({0x50, 0, 1, 2, 4}, nullptr, received, 4, &info), STATUS_SUCCESS);
    EXPECT_EQ(info, 4u);
    EXPECT_EQ(Bytes(received, received + 4), (Bytes{9, 8, 7, 6}));
    const std::uint8_t out[2] = {5, 6};
    // An outgoing vendor request: its two bytes show up as the data of the adapter's last record.
    EXPECT_EQ(client.VendorRequest({0x51, 0, 0, 0, 2}, out, nullptr, 0, &info), STATUS_SUCCESS);
    EXPECT_EQ(adapters[0]->records().back().data, (Bytes{5, 6}));
    std::uint32_t staged = 0;
    const Bytes eeprom = Pattern(8);
    EXPECT_EQ(client.WriteEeprom(eeprom.data(), 8, &staged), STATUS_SUCCESS);
    EXPECT_EQ(staged, 8u);
    Bytes back(8);
    EXPECT_EQ(client.ReadEeprom(back.data(), 8, &info), STATUS_SUCCESS);
    EXPECT_EQ(back, eeprom);
    // A 7-byte buffer, one short of the 8-byte window set above, is refused.
    EXPECT_EQ(client.ReadEeprom(back.data(), 7, &info), STATUS_INVALID_PARAMETER);
    std::uint32_t previous = 0;
    // SetTimeout reports the value it replaced: first the starting 5000, then the 1234 just set;
    // the second call also restores 5000.
    EXPECT_EQ(client.SetTimeout(1234, &previous), STATUS_SUCCESS);
    EXPECT_EQ(previous, 5000u);
    EXPECT_EQ(client.SetTimeout(5000, &previous), STATUS_SUCCESS);
    EXPECT_EQ(previous, 1234u);
    const Bytes fpga = Pattern(5000);
    std::uint32_t sent = 0;
    EXPECT_EQ(client.SendFpga(fpga.data(), 5000, &sent), STATUS_SUCCESS);
    EXPECT_EQ(sent, 5000u);
    EXPECT_EQ(client.InitDevice(), STATUS_SUCCESS);
    // A write with no data is refused rather than sent to the device.
    EXPECT_EQ(client.Write(nullptr, 0, &sent), STATUS_INVALID_PARAMETER);
}

// Sends a raw request header and returns the status of the done frame, or 0 when the connection
// ended without one. `closed` tells whether the daemon then ended the connection.
NTSTATUS RawRequest(const std::string& path, std::uint32_t op, std::uint32_t code, std::uint32_t in, std::uint32_t out,
                    bool* closed) {
    platform::LocalStream s = platform::connectLocal(path).valueOr(platform::LocalStream());
    // The header is four 32-bit words (operation, code, input length, output length), in the same
    // order that RawClient::SendHeader uses.
    std::uint8_t header[16];
    StoreWord(header, op);
    StoreWord(header + 4, code);
    StoreWord(header + 8, in);
    StoreWord(header + 12, out);
    if (!s.writeAll(header, 16)) return 0;
    std::uint8_t done[16];
    // Only a done frame counts: a data frame or a short read makes the answer 0.
    if (!s.readAll(done, 16) || LoadWord(done) != wire::kFrameDone) return 0;
    std::uint8_t more;
    *closed = !s.readAll(&more, 1);
    // The done frame's first word is its kind, so the status is the second word.
    return LoadWord(done + 4);
}

// Each malformed header is answered STATUS_INVALID_PARAMETER and its connection ends, while the
// device goes on serving others.
TEST_F(DaemonTest, LengthsFromClientsAreValidated) {
    Start();
    Plug();
    const std::string path = dir + "/USB2YKW0";
    struct Case {
        const char* what;
        std::uint32_t op, code, in, out;
    };
    // The cases are one past each maximum length, an output length of 0xFFFFFFFF, a read that
    // announces input bytes, and operation 9, which is not an operation.
    const Case cases[] = {
        {"write too long", wire::kOpWrite, 0, wire::kMaximumWriteLength + 1, 0},
        {"input too long", wire::kOpIoControl, IOCTL_USB2YKW_SEND_FPGA, wire::kMaximumIoControlBuffer + 1, 0},
        {"output too long", wire::kOpIoControl, IOCTL_USB2YKW_READ_EEPROM, 0, 0xFFFFFFFF},
        {"read with input", wire::kOpRead, 0, 4, 16},
        {"unknown operation", 9, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool closed = false;
        EXPECT_EQ(RawRequest(path, c.op, c.code, c.in, c.out, &closed), STATUS_INVALID_PARAMETER);
        EXPECT_TRUE(closed);
    }
    // The device still serves.
    Usb2ykwClient client;
    ASSERT_TRUE(client.Open("USB2YKW0"));
    // After five refused connections, a new client is still answered.
    EXPECT_EQ(client.ResetPipe(), STATUS_SUCCESS);
}

// A refusal that arrives before the client has sent its request still reaches the caller.
TEST_F(DaemonTest, ClientReportsARefusalSentBeforeItsRequest) {
    // No daemon runs here: the test plays the server itself on its own listener.
    const std::string path = dir + "/USB2YKW9";
    platform::LocalListener listener;
    const platform::Status opened = listener.open(path, 0660, platform::kProcessGroup);
    ASSERT_TRUE(opened.ok()) << opened;
    Usb2ykwClient client;
    ASSERT_TRUE(client.Open(path));
    {
        // accept takes the connection that Open made above.
        platform::LocalStream server = listener.accept();
        std::uint8_t done[16];
        StoreWord(done, wire::kFrameDone);
        StoreWord(done + 4, STATUS_ACCESS_DENIED);
        StoreWord(done + 8, 0);
        StoreWord(done + 12, 0);
        ASSERT_TRUE(server.writeAll(done, sizeof done).ok());
    }  // closed before the client writes
    const std::uint8_t data[64] = {};
    // The write to the closed peer fails, yet the client returns the refusal it can still read
    // rather than a send failure.
    EXPECT_EQ(client.SendFpga(data, sizeof data), STATUS_ACCESS_DENIED);
    // After the refusal the client counts itself closed, and later requests fail as not connected.
    EXPECT_FALSE(client.IsOpen());
    EXPECT_EQ(client.ResetPipe(), STATUS_DEVICE_NOT_CONNECTED);
}

TEST_F(DaemonTest, PeerOutsideTheKitGroupIsRefused) {
    const auto nobody = platform::findUser("nobody");
    if (!nobody || ::geteuid() != 0) GTEST_SKIP() << "needs root and user nobody";
    Start(0666, 4242);  // the file lets anyone connect: the credential check must refuse
    Plug();
    ::chmod(dir.c_str(), 0755);
    const std::string path = dir + "/USB2YKW0";
    const uid_t uid = nobody->uid;
    const gid_t gid = nobody->gid;
    const pid_t child = ::fork();
    if (child == 0) {
        // Supplementary groups and the group go before the user: once setuid has dropped root,
        // setgroups and setgid would be refused. Exit code 3 becomes a skip.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(3);
        Usb2ykwClient client;
        // Mode 0666 lets the child connect, so the refusal that is checked has to come from the
        // daemon's credential check.
        if (!client.Open(path)) ::_exit(4);
        ::_exit(client.ResetPipe() == STATUS_ACCESS_DENIED ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    Usb2ykwClient client;
    ASSERT_TRUE(client.Open(path));
    EXPECT_EQ(client.ResetPipe(), STATUS_SUCCESS);  // root may
}

// Run as the service manager runs it: readiness once both devices serve, a stop on SIGTERM (the
// manager's stop) and on SIGINT (Ctrl-C by hand), each ending cleanly with the sockets removed.
TEST_F(DaemonTest, DaemonProgramReportsReadinessAndStopsOnItsSignals) {
    // The whole start, readiness and stop cycle runs once per signal.
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        // A separate path per signal, because NotifyReceiver never removes its socket file and
        // binding to an existing path fails.
        const std::string notifyPath = dir + "/notify" + std::to_string(signal);
        NotifyReceiver manager(notifyPath);
        ASSERT_TRUE(manager.bound());
        const std::string registry = dir + "/registry";
        platform::ProcessOptions options;
        options.environment = {{"VARNEL_REGISTRY_ROOT", registry}, {"NOTIFY_SOCKET", notifyPath}};
        auto daemon = platform::Process::start({kit_test::besideSelf("usb2ykwd"), "--simulate", "2"}, options);
        ASSERT_TRUE(daemon.ok()) << daemon.status();
        const std::string ready = manager.Next();
        // rfind at position 0 is a prefix test: the message must begin with READY=1 and a newline,
        // and more may follow.
        EXPECT_EQ(ready.rfind("READY=1\n", 0), 0u) << ready;
        EXPECT_EQ(::access((dir + "/USB2YKW0").c_str(), F_OK), 0);
        Usb2ykwClient client;
        ASSERT_TRUE(client.Open("USB2YKW1"));
        std::uint32_t word = 0xFFFFFFFF;
        EXPECT_EQ(client.ReadStatus(&word), STATUS_SUCCESS);
        EXPECT_EQ(word, 0u);  // unconfigured: no image was given

        ASSERT_TRUE(daemon->sendSignal(signal));
        // STOPPING=1 is sent, exactly, before the daemon exits.
        EXPECT_EQ(manager.Next(), "STOPPING=1");
        const platform::ExitStatus status = daemon->wait();
        EXPECT_TRUE(status.exited);
        EXPECT_EQ(status.code, 0);
        // A clean stop removes the socket file, and the client still holding a connection gets
        // STATUS_DEVICE_NOT_CONNECTED.
        EXPECT_NE(::access((dir + "/USB2YKW0").c_str(), F_OK), 0);
        EXPECT_EQ(client.ResetPipe(), STATUS_DEVICE_NOT_CONNECTED);
    }
}

}  // namespace
}  // namespace usb2ykw::test
