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
    // The loader's reads run the idle hook between their waits: a call after the whole header
    // has arrived tells that the loader's write is over and it waits for the answer.
    static std::atomic<unsigned> idle_calls{0};
    cm_set_idle_hook([](void*) { ++idle_calls; }, nullptr);
    for (const Case& c : {Case{{fake_flash::ack(), fake_flash::nak()}, "load block data was rejected\n"},
                          Case{{fake_flash::hang_up(), fake_flash::ack()}, "read on header response failed"}}) {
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
                const unsigned seen = idle_calls;
                const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (idle_calls == seen && std::chrono::steady_clock::now() < give_up) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                pty.close_master();
            }
        });
        Captured captured;
        EXPECT_EQ(flashpush::run({"Flashpush", "-p", pty.slave(), file.path()}, 1, captured.streams()),
                  flashpush::kExitLoadFailed);
        target.join();
        EXPECT_NE(captured.err().find(c.message), std::string::npos) << captured.err();
        EXPECT_FALSE(port_is_open());
    }
    cm_set_idle_hook(nullptr, nullptr);
}

}  // namespace
