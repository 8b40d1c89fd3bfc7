// Clients that try to stop the daemon or hold a device: too many connections, clients that send
// nothing, requests that stall part way, requests that ask for more memory than they send or than
// there is, a client that does not read its answer, the daemon out of descriptors, and a peer that
// holds the kit group only as a supplementary group.
#include "driver/client/usb2ykw_client.h"
#include "driver/tests/daemon_fixture.h"
#include "driver/usb2ykw_ioctl.h"
#include "driver/wire_protocol.h"

#include "platform/base/user_account.h"
#include "platform/process/process.h"
#include "platform/testing/beside_self.h"
#include "platform/testing/x_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// An address-space limit cannot be put on a program built with a sanitizer (its shadow memory
// alone is larger).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KIT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KIT_SANITIZED 1
#endif
#endif

namespace usb2ykw::test {
namespace {

using namespace std::chrono_literals;

// A bound on waits for something that does happen in a working daemon; never a timing check.
constexpr auto kPatience = 60s;

// What the raw client reports when no answer came (no status has this value).
constexpr NTSTATUS kNoAnswer = 0xFFFFFFFF;

// A client socket of the test's own, so that it can misbehave: send headers without their data,
// never read, read with a bound.
class RawClient {
public:
    explicit RawClient(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Close();
        timeval limit{static_cast<time_t>(kPatience.count()), 0};
        if (fd_ >= 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~RawClient() { Close(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool Send(const void* data, std::size_t length) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        while (length > 0) {
            const ssize_t n = ::send(fd_, p, length, MSG_NOSIGNAL);
            if (n <= 0) return false;
            p += n;
            length -= static_cast<std::size_t>(n);
        }
        return true;
    }
    bool SendHeader(std::uint32_t op, std::uint32_t code, std::uint32_t in, std::uint32_t out) {
        std::uint8_t header[wire::kRequestHeaderSize];
        StoreWord(header, op);
        StoreWord(header + 4, code);
        StoreWord(header + 8, in);
        StoreWord(header + 12, out);
        return Send(header, sizeof header);
    }
    // Exactly `length` bytes; false at the end of the stream, on a failure or after kPatience.
    bool Receive(void* buffer, std::size_t length) {
        auto* p = static_cast<std::uint8_t*>(buffer);
        while (length > 0) {
            const ssize_t n = ::recv(fd_, p, length, 0);
            if (n <= 0) return false;
            p += n;
            length -= static_cast<std::size_t>(n);
        }
        return true;
    }
    // The status of the next done frame (data frames before it are skipped); kNoAnswer when none
    // came.
    NTSTATUS ReceiveDone() {
        for (;;) {
            std::uint8_t kind[4];
            if (!Receive(kind, 4)) return kNoAnswer;
            if (LoadWord(kind) == wire::kFrameData) {
                std::uint8_t word[4];
                if (!Receive(word, 4)) return kNoAnswer;
                std::vector<std::uint8_t> skipped(LoadWord(word));
                if (!Receive(skipped.data(), skipped.size())) return kNoAnswer;
                continue;
            }
            std::uint8_t done[12];
            if (LoadWord(kind) != wire::kFrameDone || !Receive(done, sizeof done)) return kNoAnswer;
            std::vector<std::uint8_t> output(LoadWord(done + 8));
            if (!Receive(output.data(), output.size())) return kNoAnswer;
            return LoadWord(done);
        }
    }
    // A request of I/O control code IOCTL_USB2YKW_RESET_PIPE, which does nothing on the device.
    NTSTATUS ResetPipe() {
        if (!connected()) return kNoAnswer;
        // A refusal may come (and the daemon close) before the request went out.
        SendHeader(wire::kOpIoControl, IOCTL_USB2YKW_RESET_PIPE, 0, 0);
        return ReceiveDone();
    }
    // Reads until the daemon ends the stream; the bytes that came, or -1 when it did not end.
    long long DrainToEnd() {
        long long total = 0;
        std::vector<std::uint8_t> buffer(64 << 10);
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
            if (n == 0 || (n < 0 && errno == ECONNRESET)) return total;
            if (n < 0) return -1;
            total += n;
        }
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// Whether the device at `path` serves a new client (asked again while it is busy refusing).
NTSTATUS ServedStatus(const std::string& path) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    NTSTATUS status = kNoAnswer;
    do {
        RawClient client(path);
        status = client.ResetPipe();
        if (status != STATUS_INSUFFICIENT_RESOURCES) return status;
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < end);
    return status;
}

TEST_F(DaemonTest, ClientsOfADeviceAreCapped) {
    SocketLinkOptions options = Options();
    options.maximumConnections = 3;
    options.graceMs = 0;  // no client is kept for having sent lately
    const std::string path = ServeOne(options);

    // Three clients are served; a fourth takes the place of the one that has waited longest
    // without sending, and the other two are served on.
    std::vector<std::unique_ptr<Usb2ykwClient>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<Usb2ykwClient>());
        ASSERT_TRUE(clients.back()->Open(path));
        ASSERT_EQ(clients.back()->ResetPipe(), STATUS_SUCCESS) << i;
    }
    Usb2ykwClient fourth;
    ASSERT_TRUE(fourth.Open(path));
    EXPECT_EQ(fourth.ResetPipe(), STATUS_SUCCESS);
    EXPECT_EQ(clients[0]->ResetPipe(), STATUS_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(clients[1]->ResetPipe(), STATUS_SUCCESS);
    EXPECT_EQ(clients[2]->ResetPipe(), STATUS_SUCCESS);
    EXPECT_EQ(fourth.ResetPipe(), STATUS_SUCCESS);
}

// Sixteen clients that connect and send nothing do not keep the device from everybody else: each
// new client takes the place of the one that has waited longest.
TEST_F(DaemonTest, ClientsThatSendNothingGiveTheirPlacesToNewOnes) {
    const std::string path = ServeOne(Options());
    std::vector<std::unique_ptr<RawClient>> silent;
    for (unsigned i = 0; i < Options().maximumConnections; ++i) {
        silent.push_back(std::make_unique<RawClient>(path));
        ASSERT_TRUE(silent.back()->connected());
    }
    std::vector<std::unique_ptr<Usb2ykwClient>> newcomers;
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        newcomers.push_back(std::make_unique<Usb2ykwClient>());
        ASSERT_TRUE(newcomers.back()->Open(path));
        EXPECT_EQ(newcomers.back()->ResetPipe(), STATUS_SUCCESS);
        EXPECT_EQ(silent[i]->DrainToEnd(), 0);  // the oldest silent one was closed, without a word
    }
    for (std::size_t i = 3; i < silent.size(); ++i) EXPECT_EQ(silent[i]->ResetPipe(), STATUS_SUCCESS) << i;
    for (const auto& newcomer : newcomers) EXPECT_EQ(newcomer->ResetPipe(), STATUS_SUCCESS);
}

// A client whose request is with the device keeps its place: with every place so taken, a new
// client is refused. Once answered it waits like any other and gives its place away.
TEST_F(DaemonTest, APlaceIsKeptWhileItsRequestIsWithTheDevice) {
    SocketLinkOptions options = Options();
    options.maximumConnections = 1;
    const std::string path = ServeOne(options);
    Usb2ykwClient reader;
    ASSERT_TRUE(reader.Open(path));
    ASSERT_EQ(reader.SetTimeout(0), STATUS_SUCCESS);
    adapters[0]->injectFault({platform::UsbTransferType::Bulk, 0x82, SimulatedAdapter::FaultKind::Hang});
    auto blocked = std::async(std::launch::async, [&] {
        Bytes buffer(64);
        std::uint32_t got = 0;
        return reader.Read(buffer.data(), 64, &got);
    });
    ASSERT_TRUE(adapters[0]->waitForHang());
    RawClient refused(path);
    EXPECT_EQ(refused.ResetPipe(), STATUS_INSUFFICIENT_RESOURCES);
    adapters[0]->releaseHang();
    EXPECT_EQ(blocked.get(), STATUS_SUCCESS);
    EXPECT_EQ(ServedStatus(path), STATUS_SUCCESS);
    EXPECT_EQ(reader.ResetPipe(), STATUS_DEVICE_NOT_CONNECTED);
}

// A client heard from within the grace period keeps its place: with every place so taken, a new
// client is refused.
TEST_F(DaemonTest, AClientHeardFromLatelyKeepsItsPlace) {
    SocketLinkOptions options = Options();
    options.maximumConnections = 1;
    options.graceMs = 10 * 60 * 1000;  // longer than any run
    const std::string path = ServeOne(options);
    Usb2ykwClient client;
    ASSERT_TRUE(client.Open(path));
    ASSERT_EQ(client.ResetPipe(), STATUS_SUCCESS);
    RawClient refused(path);
    EXPECT_EQ(refused.ResetPipe(), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(client.ResetPipe(), STATUS_SUCCESS);
}

// Four processes open connections without end and never send, while ten clients of processes of
// their own each make one request: every one of the ten is answered. A connection whose request
// is waiting to be read never gives its place away, and neither does one that is about to send
// while the flood holds more places than it.
TEST_F(DaemonTest, AFloodOfSilentConnectionsKeepsNoHonestClientOut) {
    const std::string path = ServeOne(Options());
    const std::string peer = kit_test::besideSelf("usb_client_peer");
    std::vector<platform::Process> floods;
    for (int i = 0; i < 4; ++i) {
        auto started = platform::Process::start({peer, "flood", path});
        ASSERT_TRUE(started.ok()) << started.status();
        floods.push_back(std::move(*started));
    }
    std::vector<platform::Process> honest;
    for (int i = 0; i < 10; ++i) {
        auto started = platform::Process::start({peer, "request", path});
        ASSERT_TRUE(started.ok()) << started.status();
        honest.push_back(std::move(*started));
    }
    const auto end = std::chrono::steady_clock::now() + kPatience;
    for (std::size_t i = 0; i < honest.size(); ++i) {
        std::optional<platform::ExitStatus> status;
        while (!(status = honest[i].tryWait()) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(10ms);
        if (!status) {
            platform::ignoreStatus(honest[i].sendSignal(SIGKILL));
            status = honest[i].wait();
        }
        EXPECT_TRUE(status->success()) << "honest client " << i << " was not answered";
    }
    for (platform::Process& flood : floods) {
        platform::ignoreStatus(flood.sendSignal(SIGKILL));
        flood.wait();
    }
}

// A request that stops part way (a header cut short, a write short of its last byte) is answered
// STATUS_IO_TIMEOUT once its bytes have paused for the stall limit, and its connection ends: its
// place and its share of the request budget are free again.
TEST_F(DaemonTest, ARequestThatStallsPartWayIsClosedAndFreesItsPlaceAndItsBudget) {
    SocketLinkOptions options = Options();
    options.maximumConnections = 2;
    options.requestBudget = 1 << 20;
    options.stallLimitMs = 1000;
    const std::string path = ServeOne(options);
    const Bytes data = Pattern((1 << 20) + (64 << 10));  // takes the whole budget

    RawClient holder(path);
    ASSERT_TRUE(holder.SendHeader(wire::kOpWrite, 0, static_cast<std::uint32_t>(data.size()), 0));
    ASSERT_TRUE(holder.Send(data.data(), data.size() - 1));
    RawClient halfHeader(path);
    const std::uint8_t half[wire::kRequestHeaderSize / 2] = {wire::kOpIoControl};
    ASSERT_TRUE(halfHeader.Send(half, sizeof half));
    for (RawClient* stalled : {&holder, &halfHeader}) {
        EXPECT_EQ(stalled->ReceiveDone(), STATUS_IO_TIMEOUT);
        EXPECT_EQ(stalled->DrainToEnd(), 0);
    }

    Usb2ykwClient writer;
    ASSERT_TRUE(writer.Open(path));
    Usb2ykwClient other;
    ASSERT_TRUE(other.Open(path));
    ASSERT_EQ(writer.SetWriteOffset(0, std::nullopt), STATUS_SUCCESS);
    std::uint32_t n = 0;
    EXPECT_EQ(writer.Write(data.data(), static_cast<std::uint32_t>(data.size()), &n), STATUS_SUCCESS);
    EXPECT_EQ(n, data.size());
    EXPECT_EQ(adapters[0]->readSram(0, data.size()), data);
    EXPECT_EQ(other.ResetPipe(), STATUS_SUCCESS);
    EXPECT_EQ(writer.ResetPipe(), STATUS_SUCCESS);
}

// A client that takes none of its answer holds its place only for the stall limit.
TEST_F(DaemonTest, AClientThatTakesNoneOfItsAnswerIsClosedAndFreesItsPlace) {
    SocketLinkOptions options = Options();
    options.maximumConnections = 1;
    options.sendQueueLimit = 64 << 20;  // the queue alone would never drop it
    options.stallLimitMs = 1000;
    const std::string path = ServeOne(options);
    RawClient deaf(path);
    ASSERT_TRUE(deaf.SendHeader(wire::kOpRead, 0, 0, 4 << 20));
    EXPECT_EQ(ServedStatus(path), STATUS_SUCCESS);
    const long long got = deaf.DrainToEnd();
    EXPECT_GE(got, 0);
    EXPECT_LT(got, 4ll << 20);
}

TEST_F(DaemonTest, RequestBytesOfADeviceAreCapped) {
    SocketLinkOptions options = Options();
    options.requestBudget = 1 << 20;
    options.stallLimitMs = 10 * 60 * 1000;  // the holder below pauses on purpose, however slow the run
    Start(options);
    Plug();
    const std::string path = dir + "/USB2YKW0";
    Usb2ykwClient client;
    ASSERT_TRUE(client.Open(path));

    // A write that sent all but its last byte holds the whole budget once the daemon has taken
    // its bytes in (its buffer grows with them); a large write of another client then fails at
    // once and ends that connection, and the device serves on, small requests included.
    const Bytes data = Pattern((1 << 20) + (64 << 10));
    RawClient holder(path);
    ASSERT_TRUE(holder.SendHeader(wire::kOpWrite, 0, static_cast<std::uint32_t>(data.size()), 0));
    ASSERT_TRUE(holder.Send(data.data(), data.size() - 1));
    NTSTATUS refused = STATUS_SUCCESS;
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (refused == STATUS_SUCCESS && std::chrono::steady_clock::now() < end) {
        RawClient writer(path);
        // A refusal may come before all was sent: the answer is read either way.
        if (writer.SendHeader(wire::kOpWrite, 0, 128 << 10, 0)) writer.Send(data.data(), 128 << 10);
        refused = writer.ReceiveDone();
        EXPECT_EQ(writer.ResetPipe(), refused == STATUS_SUCCESS ? STATUS_SUCCESS : kNoAnswer);
    }
    EXPECT_EQ(refused, STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(client.ResetPipe(), STATUS_SUCCESS);
    ASSERT_EQ(client.SetWriteOffset(0, std::nullopt), STATUS_SUCCESS);
    ASSERT_TRUE(holder.Send(data.data() + data.size() - 1, 1));
    EXPECT_EQ(holder.ReceiveDone(), STATUS_SUCCESS);
    EXPECT_EQ(adapters[0]->readSram(0, data.size()), data);
    // The budget is free again.
    std::uint32_t n = 0;
    EXPECT_EQ(client.Write(data.data(), 64 << 10, &n), STATUS_SUCCESS);
    EXPECT_EQ(n, 64u << 10);
}

TEST_F(DaemonTest, AClientThatDoesNotReadIsDroppedAndTheOthersAreServed) {
    SocketLinkOptions options = Options();
    options.sendQueueLimit = 256 << 10;
    Start(options);
    Plug();
    const std::string path = dir + "/USB2YKW0";

    // Asks for 64 MiB and reads none of it: the read is under way once its first bytes came.
    RawClient stalled(path);
    ASSERT_TRUE(stalled.SendHeader(wire::kOpRead, 0, 0, 64u << 20));
    pollfd readable{stalled.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&readable, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())), 1);

    Usb2ykwClient other;
    ASSERT_TRUE(other.Open(path));
    auto served = std::async(std::launch::async, [&] { return other.ResetPipe(); });
    if (served.wait_for(kPatience) != std::future_status::ready) {
        stalled.Close();  // ends the wait, so that the test can report
        served.wait();
        FAIL() << "the device waits for a client that does not read";
    }
    EXPECT_EQ(served.get(), STATUS_SUCCESS);
    // The stalled client was dropped: its stream ends long before the 64 MiB.
    const long long got = stalled.DrainToEnd();
    EXPECT_GE(got, 0);
    EXPECT_LT(got, 64ll << 20);
}

TEST_F(DaemonTest, APeerHoldingTheKitGroupOnlyAsASupplementaryGroupIsServed) {
    const auto nobody = platform::findUser("nobody");
    if (!nobody || ::geteuid() != 0) GTEST_SKIP() << "needs root and user nobody";
    const gid_t kit = 4242;
    Start(0660, kit);  // only members of the kit group may open the socket
    Plug();
    ::chmod(dir.c_str(), 0755);
    const std::string path = dir + "/USB2YKW0";
    const uid_t uid = nobody->uid;
    const gid_t gid = nobody->gid;
    for (const bool member : {true, false}) {
        SCOPED_TRACE(member ? "kit group held" : "kit group not held");
        const pid_t child = ::fork();
        if (child == 0) {
            const gid_t held[] = {kit};
            if (::setgroups(member ? 1 : 0, held) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(3);
            Usb2ykwClient client;
            if (!client.Open(path)) ::_exit(4);
            const NTSTATUS status = client.ResetPipe();
            ::_exit(status == STATUS_SUCCESS ? 0 : status == STATUS_ACCESS_DENIED ? 1 : 2);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot drop privileges here";
        // Without the group the socket's mode already keeps it out.
        EXPECT_EQ(WEXITSTATUS(status), member ? 0 : 4);
    }
}

// The daemon program as a process, with limits put on it once it is ready.
class DaemonProcessTest : public DaemonTest {
protected:
    void StartDaemon(const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        notify = std::make_unique<NotifyReceiver>(dir + "/notify");
        ASSERT_TRUE(notify->bound());
        platform::ProcessOptions options;
        options.environment = {{"VARNEL_REGISTRY_ROOT", dir + "/registry"}, {"NOTIFY_SOCKET", dir + "/notify"}};
        options.environment.insert(options.environment.end(), environment.begin(), environment.end());
        auto started = platform::Process::start({kit_test::besideSelf("usb2ykwd"), "--simulate", "1"}, options);
        ASSERT_TRUE(started.ok()) << started.status();
        daemon = std::move(*started);
        ASSERT_EQ(notify->Next().rfind("READY=1\n", 0), 0u);
    }
    void TearDown() override {
        if (daemon.running()) {
            EXPECT_TRUE(daemon.sendSignal(SIGKILL));
            daemon.wait();
        }
        DaemonTest::TearDown();
    }
    void Limit(__rlimit_resource resource, rlim_t soft) {
        rlimit limit{};
        ASSERT_EQ(::prlimit(daemon.pid(), resource, nullptr, &limit), 0);
        limit.rlim_cur = soft;
        ASSERT_EQ(::prlimit(daemon.pid(), resource, &limit, nullptr), 0);
    }
    // The numbers listed in one of the daemon's /proc directories: its descriptors, its threads.
    std::set<int> ProcNumbers(const char* directory) const {
        std::set<int> numbers;
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator("/proc/" + std::to_string(daemon.pid()) + "/" + directory, error)) {
            numbers.insert(std::stoi(entry.path().filename().string()));
        }
        return numbers;
    }
    std::set<int> OpenDescriptors() const { return ProcNumbers("fd"); }
    std::set<int> Threads() const { return ProcNumbers("task"); }
    int LowestFreeDescriptor() const {
        const std::set<int> fds = OpenDescriptors();
        int fd = 0;
        while (fds.count(fd) != 0) ++fd;
        return fd;
    }
    long long VirtualMemoryBytes() const {
        std::ifstream status("/proc/" + std::to_string(daemon.pid()) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmSize:", 0) == 0) return std::stoll(line.substr(7)) * 1024;
        }
        return 0;
    }
    bool StillRunning() { return !daemon.tryWait().has_value(); }

    std::unique_ptr<NotifyReceiver> notify;
    platform::Process daemon;
};

TEST_F(DaemonProcessTest, OutOfDescriptorsTheDaemonGoesOnAccepting) {
    StartDaemon();
    const std::string path = dir + "/USB2YKW0";
    // Served once the device is up, and once more seen to its end before the limit, so that a
    // checking run time has what it needs at hand: its type checks open a pipe the first time
    // they meet a class, and in a process out of descriptors they would call every object
    // foreign. The connection has ended, its thread's state destroyed, once its thread is gone.
    ASSERT_EQ(ServedStatus(path), STATUS_SUCCESS);
    const std::set<int> before = Threads();
    ASSERT_EQ(ServedStatus(path), STATUS_SUCCESS);
    const auto onlyBefore = [&] {
        const std::set<int> now = Threads();
        return std::includes(before.begin(), before.end(), now.begin(), now.end());
    };
    ASSERT_TRUE(kit_test::waitUntil(onlyBefore, static_cast<int>(std::chrono::milliseconds(kPatience).count())));
    const int limit = LowestFreeDescriptor() + 2;  // room for two clients
    Limit(RLIMIT_NOFILE, static_cast<rlim_t>(limit));
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 6; ++i) {
        clients.push_back(std::make_unique<RawClient>(path));
        ASSERT_TRUE(clients.back()->connected());
    }
    // Every descriptor below the limit is taken...
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (LowestFreeDescriptor() < limit && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    ASSERT_GE(LowestFreeDescriptor(), limit);
    // ...and the daemon meets the limit with four clients waiting (a delay for the fault to show,
    // not a condition of passing).
    std::this_thread::sleep_for(200ms);
    clients.clear();
    EXPECT_EQ(ServedStatus(path), STATUS_SUCCESS);
    EXPECT_TRUE(StillRunning());
}

TEST_F(DaemonProcessTest, RequestsBeyondTheMemoryFailAloneAndTheDaemonServesOn) {
#ifdef KIT_SANITIZED
    GTEST_SKIP() << "an address-space limit does not fit a sanitized program";
#endif
    // One malloc arena: otherwise each new thread may reserve 64 MiB of address space for one,
    // which would leave the limit below to chance.
    StartDaemon({{"MALLOC_ARENA_MAX", "1"}});
    const std::string path = dir + "/USB2YKW0";
    Limit(RLIMIT_AS, static_cast<rlim_t>(VirtualMemoryBytes() + (384ll << 20)));
    // Twelve clients announce the largest write and send none of it: their buffers are not made.
    std::vector<std::unique_ptr<RawClient>> announcers;
    for (int i = 0; i < 12; ++i) {
        announcers.push_back(std::make_unique<RawClient>(path));
        ASSERT_TRUE(announcers.back()->connected());
        ASSERT_TRUE(announcers.back()->SendHeader(wire::kOpWrite, 0, wire::kMaximumWriteLength, 0));
    }
    EXPECT_EQ(ServedStatus(path), STATUS_SUCCESS);
    announcers.clear();
    ASSERT_TRUE(StillRunning());

    // A write whose buffer cannot be had fails alone.
    Limit(RLIMIT_AS, static_cast<rlim_t>(VirtualMemoryBytes() + (32ll << 20)));
    const Bytes data = Pattern(wire::kMaximumWriteLength);
    Usb2ykwClient writer;
    ASSERT_TRUE(writer.Open(path));
    std::uint32_t n = 0;
    EXPECT_EQ(writer.Write(data.data(), static_cast<std::uint32_t>(data.size()), &n), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(ServedStatus(path), STATUS_SUCCESS);
    EXPECT_TRUE(StillRunning());
}

}  // namespace
}  // namespace usb2ykw::test
