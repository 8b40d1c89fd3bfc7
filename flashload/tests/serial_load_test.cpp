#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "flashload/cm_idle.h"
#include "flashload/cm_port.h"
#include "flashload/cm_sbuf.h"
#include "flashload/flashpush.h"
#include "test_support.h"
#include "tools/fake-flash-target/fake_flash_target.h"

using namespace flashpush;

namespace {

using namespace flashload_test;

// The loader's reads run the idle hook between their waits: a call after the peer has read the
// loader's last bytes tells that the loader's write is over and it waits for the answer.
class IdleCalls {
public:
    IdleCalls() {
        calls_ = 0;
        cm_set_idle_hook([](void*) { ++calls_; }, nullptr);
    }
    ~IdleCalls() { cm_set_idle_hook(nullptr, nullptr); }
    // Hangs up the line (the pty's master) at the loader's next wait, or 10 s on at the latest.
    void hang_up_once_waiting(Pty& pty) {
        const unsigned seen = calls_;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (calls_ == seen && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pty.close_master();
    }

private:
    static inline std::atomic<unsigned> calls_{0};
};

TEST(SerialLoadTest, AutobaudThenTheSameBytesAsOverTcp) {
    for (bool boot : {false, true}) {
        const std::vector<Record> records = {data_record(0x80000000, pseudo_random(2500, 7)),
                                             header_only_record(0x80100000),
                                             data_record(0x80200000, pseudo_random(17, 8))};
        TempFile file(file_bytes(records));
        Pty pty;
        fake_flash::Session session;
        bool autobauded = false;
        std::thread target([&] {
            fake_flash::Stream stream = fake_flash::fd_stream(pty.master());
            autobauded = fake_flash::answer_autobaud(stream, 2);
            if (autobauded) {
                session = fake_flash::serve_load(stream, {});
            }
        });
        Captured captured;
        std::vector<std::string> argv = {"Flashpush", "-port", pty.slave(), "-rate", "115200"};
        if (boot) {
            argv.push_back("-boot");
        }
        argv.push_back(file.path());
        EXPECT_EQ(flashpush::run(argv, 1, captured.streams()), 0) << captured.err();
        target.join();
        EXPECT_TRUE(autobauded);
        EXPECT_TRUE(session.terminated);
        EXPECT_EQ(session.received, wire_bytes(records, boot));
        EXPECT_EQ(captured.out(), "Attempting connection on " + pty.slave() +
                                      " at 115200...connected\nWriting load block 0...\nWriting load block 1...\n"
                                      "Writing load block 2...\nLoad complete.\n");
        EXPECT_FALSE(port_is_open());
    }
}

TEST(SerialLoadTest, RejectionAndHangUpEndTheLoad) {
    struct Case {
        fake_flash::BlockScript block;
        std::string message;
    };
    IdleCalls idle;
    for (const Case& c :
         {Case{{fake_flash::ack(), fake_flash::nak()}, "load block data was rejected\n"},
          Case{{fake_flash::hang_up(), fake_flash::ack()}, "read on header response failed, errno = "}}) {
        TempFile file(file_bytes({data_record(1, pseudo_random(300, 1)), data_record(2, pseudo_random(3, 2))}));
        Pty pty;
        std::thread target([&] {
            fake_flash::Stream stream = fake_flash::fd_stream(pty.master());
            if (fake_flash::answer_autobaud(stream)) {
                fake_flash::serve_load(stream, {c.block});
            }
            if (c.block.header.kind == fake_flash::Answer::Close) {
                // Hanging up while the loader still drains its last header field would fail
                // that write instead of the read of the answer.
                idle.hang_up_once_waiting(pty);
            }
        });
        Captured captured;
        EXPECT_EQ(flashpush::run({"Flashpush", "-p", pty.slave(), file.path()}, 1, captured.streams()),
                  flashpush::kExitLoadFailed);
        target.join();
        EXPECT_NE(captured.err().find(c.message), std::string::npos) << captured.err();
        EXPECT_FALSE(port_is_open());
    }
}

// The line hung up while the loader waits for the autobaud answer: the read's failure with the
// errno the calls left, then the autobaud failure.
TEST(SerialLoadTest, HangUpDuringAutobaudFailsIt) {
    IdleCalls idle;
    TempFile file(file_bytes({data_record(1, pseudo_random(30, 1))}));
    Pty pty;
    std::thread target([&] {
        fake_flash::Stream stream = fake_flash::fd_stream(pty.master());
        uint8_t probe[3];
        if (stream.read_exact(probe, sizeof probe)) {
            idle.hang_up_once_waiting(pty);
        } else {
            pty.close_master();
        }
    });
    Captured captured;
    EXPECT_EQ(flashpush::run({"Flashpush", "-p", pty.slave(), file.path()}, 1, captured.streams()),
              flashpush::kExitUsage);
    target.join();
    const std::string err = captured.err();
    const std::string text = "autobaud read failed, errno = ";
    ASSERT_EQ(err.rfind(text, 0), 0u) << err;
    const size_t digits = err.find_first_not_of("0123456789", text.size());
    EXPECT_GT(digits, text.size()) << err;
    EXPECT_EQ(err.substr(digits), "\nautobaud failed\n");
    EXPECT_EQ(captured.out().find("connected"), std::string::npos);
    EXPECT_FALSE(port_is_open());
}

}  // namespace
