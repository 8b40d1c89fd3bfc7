// Fuzz target: Flashpush's load over TCP against a target whose answers the input gives.
//
// The input is a sequence of answers, each a length byte n and n bytes (n = 0, or an input that
// ends first: the target hangs up). The loader loads a file of three records (data, header only,
// data) through a real loopback connection; the target reads what the loader sends for each
// header and each block's data and then sends the next answer in one write.
//
// Checked: the load goes on exactly while each answer is the one byte 0x06, and its standard
// error holds exactly the message the first other answer calls for (a rejection, an invalid
// response, or a failed read with errno 0 for a hang-up or an answer of another length); the
// load completes when every answer accepts; every pool buffer is back afterwards.
#include <stdio.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "flashload/cm_sbuf.h"
#include "flashload/load_loop.h"
#include "flashload/tcp_load_channel.h"
#include "platform/bytes/big_endian.h"
#include "platform/net/socket.h"

namespace {

namespace net = platform::net;
using Bytes = std::vector<std::uint8_t>;

constexpr int kWaitMs = 20000;  // only a broken loader ever waits this long

struct Record {
    std::uint16_t type;
    std::uint32_t length;
};
constexpr Record kRecords[] = {{1, 1500}, {flashpush::kTypeHeaderOnly, 0}, {2, 3}};

Bytes loadFile() {
    Bytes file;
    std::uint32_t dest = 0x80000000;
    for (const Record& r : kRecords) {
        flashpush::LoadBlockHeader h{0x12345678, dest, r.length, r.type, 0, 0};
        std::uint8_t bytes[flashpush::kHeaderBytes] = {};
        flashpush::header_bytes(h, bytes);
        file.insert(file.end(), bytes, bytes + sizeof bytes);
        for (std::uint32_t i = 0; r.type != flashpush::kTypeHeaderOnly && i < r.length; ++i) {
            file.push_back(static_cast<std::uint8_t>(i * 7 + dest));
        }
        dest += 0x100000;
    }
    return file;
}

// An answer; none (nullopt in effect) is a hang-up.
struct Answer {
    bool hangUp = true;
    Bytes bytes;
};

std::vector<Answer> answersOf(const std::uint8_t* data, std::size_t size) {
    std::vector<Answer> answers;
    for (std::size_t at = 0; at < size;) {
        const std::size_t n = std::min<std::size_t>(data[at], size - at - 1);
        ++at;
        Answer a;
        a.hangUp = n == 0;
        a.bytes.assign(data + at, data + at + n);
        at += n;
        answers.push_back(std::move(a));
    }
    return answers;
}

bool accepts(const Answer& a) { return !a.hangUp && a.bytes.size() == 1 && a.bytes[0] == 0x06; }

// What the loader must print for the first answer that does not accept, and whether it completes.
std::string expectedError(const std::vector<Answer>& answers, bool* complete) {
    std::size_t next = 0;
    for (unsigned long n = 0; n < std::size(kRecords); ++n) {
        for (const bool data : {false, true}) {
            if (data && kRecords[n].type == flashpush::kTypeHeaderOnly) continue;
            const Answer a = next < answers.size() ? answers[next++] : Answer{};
            if (accepts(a)) continue;
            *complete = false;
            const char* what = data ? "data" : "header";
            if (a.hangUp || a.bytes.size() != 1)
                return std::string("read on ") + what + " response failed, errno = 0\n";
            if (a.bytes[0] == 0x15) return std::string("load block ") + what + " was rejected\n";
            char text[64];
            std::snprintf(text, sizeof text, "invalid response %x to load %s %lx\n", a.bytes[0], what, n);
            return text;
        }
    }
    *complete = true;
    return std::string();
}

// The target: reads each header and each block's data, answers, and after an answer that does
// not accept (or the termination header) reads until the loader closes.
void serve(net::Socket connection, const std::vector<Answer>& answers) {
    std::size_t next = 0;
    Bytes buffer(2048);
    bool going = true;
    for (const Record& r : kRecords) {
        for (const bool data : {false, true}) {
            if (!going || (data && r.type == flashpush::kTypeHeaderOnly)) continue;
            const std::size_t length = data ? r.length : flashpush::kHeaderBytes;
            if (!net::recvAll(connection, buffer.data(), length, kWaitMs)) return;
            const Answer a = next < answers.size() ? answers[next++] : Answer{};
            if (a.hangUp) return;
            if (!net::sendAll(connection, a.bytes.data(), a.bytes.size(), kWaitMs)) return;
            going = accepts(a);
        }
    }
    if (going && !net::recvAll(connection, buffer.data(), flashpush::kHeaderBytes, kWaitMs)) return;
    while (net::recvSome(connection, buffer.data(), buffer.size(), kWaitMs)) {
    }
}

std::string contentOf(char* text, std::size_t size) {
    std::string s(text ? text : "", text ? size : 0);
    std::free(text);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Bytes file = loadFile();
    static net::Socket listener = net::listenTcp(0).valueOr(net::Socket());
    if (!listener) std::abort();
    const std::vector<Answer> answers = answersOf(data, size);

    char* outText = nullptr;
    char* errText = nullptr;
    std::size_t outSize = 0, errSize = 0;
    std::FILE* out = ::open_memstream(&outText, &outSize);
    std::FILE* err = ::open_memstream(&errText, &errSize);
    std::FILE* load = ::fmemopen(file.data(), file.size(), "rb");
    if (!out || !err || !load) std::abort();

    flashpush::TcpLoadChannel channel({out, err});
    // A loopback connect completes in the listen queue: the target takes it over once it is made.
    if (!channel.open("127.0.0.1", net::localPort(listener))) std::abort();
    net::Socket connection = net::acceptTcp(listener, kWaitMs).valueOr(net::Socket());
    if (!connection) std::abort();
    std::thread target(serve, std::move(connection), std::cref(answers));
    const bool completed = flashpush::run_load(load, &channel, false, false, {out, err});
    channel.close();
    target.join();

    std::fclose(load);
    std::fclose(out);
    std::fclose(err);
    const std::string printed = contentOf(outText, outSize);
    const std::string errors = contentOf(errText, errSize);
    bool complete = false;
    const std::string expected = expectedError(answers, &complete);
    if (completed != complete || errors != expected) std::abort();
    if (complete != (printed.find("Load complete.\n") != std::string::npos)) std::abort();
    if (flashpush::sb_free_count() != flashpush::SB_POOL_SIZE) std::abort();
    return 0;
}
