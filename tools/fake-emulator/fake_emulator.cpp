// A stand-in for the disc emulator's control service, for tests and the demo: it speaks the
// port-7000 protocol on a port of its choosing, answers every command, logs what it receives,
// and can be told to misbehave per command code.
//
// fake_emulator [--port N] [--log FILE] [--version MAJOR.MINOR] [--connections N]
//               [--answer CODE=ACTION]...
// ACTION: ok | status:0xE5F6 | stale | ahead | wrongclass | unknown | short | drop | halfdrop |
//         longtext | badcount | longversion
// It prints "listening on PORT" once it listens, serves one connection at a time, and ends after
// N connections when --connections is given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/bytes/big_endian.h"
#include "platform/net/socket.h"

namespace net = platform::net;

namespace {

// Command-line settings. connections = -1 serves connections without limit. actions maps a command
// code to its ACTION word; codes without an entry answer "ok".
struct Options {
    uint16_t port = 7000;
    std::string log;
    uint32_t major = 2, minor = 1;
    long connections = -1;
    std::map<uint32_t, std::string> actions;
};

// Reads the request encoding from a borrowed socket. An integer is a count byte (at most 4)
// followed by that many big-endian bytes; a text is an integer length followed by that many bytes.
class Peer {
public:
    explicit Peer(net::Socket& socket) : socket_(socket) {}

    bool ReadByte(uint8_t& byte) { return net::recvAll(socket_, &byte, 1, -1).ok(); }
    bool ReadInteger(uint32_t& value) {
        uint8_t count = 0;
        // A count above 4, or a failed receive, makes the caller end the connection.
        if (!ReadByte(count) || count > 4) return false;
        uint8_t bytes[4];
        for (uint8_t i = 0; i < count; ++i) {
            if (!ReadByte(bytes[i])) return false;
        }
        value = platform::bigendian::load(bytes, count);
        return true;
    }
    bool ReadText(std::string& text) {
        uint32_t length = 0;
        // Texts longer than 100000 bytes are refused. A length of 0 reads nothing further.
        if (!ReadInteger(length) || length > 100000) return false;
        text.resize(length);
        return length == 0 || net::recvAll(socket_, text.data(), length, -1).ok();
    }

private:
    net::Socket& socket_;
};

// Builds one response's bytes.
class Message {
public:
    // With shortIntegers, each integer is written with only as many bytes as its value needs.
    // Otherwise every integer takes 4 bytes.
    explicit Message(bool shortIntegers) : short_(shortIntegers) {}
    Message& Integer(uint32_t value) {
        int count = 4;
        if (short_) {
            count = 0;
            // Counts the significant bytes. 0x1234 gives 2 (bytes 12 34), while 0 gives a count of
            // 0 and no value bytes. Without short mode, 0x1234 is 04 00 00 12 34.
            for (uint32_t v = value; v; v >>= 8) ++count;
        }
        bytes_.push_back(static_cast<char>(count));
        for (int i = count - 1; i >= 0; --i) bytes_.push_back(static_cast<char>(value >> (8 * i)));
        return *this;
    }
    Message& Byte(uint8_t b) {
        bytes_.push_back(static_cast<char>(b));
        return *this;
    }
    Message& Text(const std::string& text) {
        Integer(static_cast<uint32_t>(text.size()));
        bytes_ += text;
        return *this;
    }
    Message& Raw(const std::string& raw) {
        bytes_ += raw;
        return *this;
    }
    // The response as a byte string, ready to send.
    const std::string& Bytes() const { return bytes_; }

private:
    bool short_;
    std::string bytes_;
};

// Maps request codes onto response codes by a fixed offset. 0x8193 gives 0xA3B4 and 0x819A gives
// 0xA3BB, the two codes that get extra fields below.
uint32_t ResponseCodeFor(uint32_t command) { return command - 0x8193 + 0xA3B4; }

// Layout: code, status, sequence, text, then fields for two of the codes. Actions bend single
// parts: "status:N" replaces the status (strtoul base 0 takes 0x), "ahead" adds 2 to the sequence,
// and "wrongclass" fixes the code.
std::string Response(const Options& options, uint32_t command, uint32_t seq, const std::string& action) {
    const bool shortInts = action == "short";
    uint32_t status = 0xE5F7;
    if (action.rfind("status:", 0) == 0) status = static_cast<uint32_t>(std::strtoul(action.c_str() + 7, nullptr, 0));
    uint32_t code = ResponseCodeFor(command);
    if (action == "wrongclass") code = 0xA3B5;
    Message m(shortInts);
    m.Integer(code);
    // The "badcount" action writes a count byte of 5 and then stops, where every other integer
    // here has at most 4 bytes.
    if (action == "badcount") {
        m.Raw(std::string("\x05\x00\x00\x00\x00\x00", 6));
        return m.Bytes();
    }
    m.Integer(status).Integer(action == "ahead" ? seq + 2 : seq);
    if (action == "longtext") {
        // The "longtext" action announces a text length of 0x7FFFFFFF but sends only 4 bytes;
        // Serve then ends the connection.
        m.Integer(0x7FFFFFFF).Raw("text");
        return m.Bytes();
    }
    // Only the status 0xE5F7 goes with an empty text; any other status carries "fake failure".
    m.Text(status == 0xE5F7 ? "" : "fake failure");
    if (code == 0xA3B4) {
        // Version numbers come from --version (2.1 by default), followed by two zero integers and
        // two texts. "longversion" makes those texts 200 and 127 bytes long.
        m.Integer(options.major).Integer(options.minor).Integer(0).Integer(0);
        if (action == "longversion")
            m.Text(std::string(200, 'v')).Text(std::string(127, 'w'));
        else
            m.Text("Fake emulator").Text("protocol 2.1");
    } else if (code == 0xA3BB) {
        m.Byte(1).Byte(0).Integer(1).Integer(2).Integer(3).Byte(1).Text("console ready");
    }
    return m.Bytes();
}

// The file is opened and closed for each line, so each line is written out before the answer goes
// back.
void Log(const Options& options, const std::string& line) {
    if (options.log.empty()) return;
    if (FILE* f = std::fopen(options.log.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// Handles requests in order until the peer stops or an action ends the connection. Each request is
// code and sequence, plus one integer for 0x8199 or one text for 0x819B.
void Serve(const Options& options, net::Socket& socket) {
    Peer peer(socket);
    while (true) {
        uint32_t code = 0, seq = 0;
        if (!peer.ReadInteger(code) || !peer.ReadInteger(seq)) return;
        char head[64];
        std::snprintf(head, sizeof head, "0x%04X %u", code, seq);
        std::string line = head;
        if (code == 0x8199) {
            uint32_t error = 0;
            if (!peer.ReadInteger(error)) return;
            // The extra integer is logged as signed, so 0xFFFFFFFF appears as -1.
            line += " " + std::to_string(static_cast<int32_t>(error));
        } else if (code == 0x819B) {
            std::string path;
            if (!peer.ReadText(path)) return;
            line += " " + path;
        }
        Log(options, line);
        if (code == 0x8192) continue;  // no answer; the client closes
        // Codes outside 0x8193..0x819C are logged but end the connection without an answer.
        if (code < 0x8193 || code > 0x819C) return;
        auto found = options.actions.find(code);
        const std::string action = found == options.actions.end() ? "ok" : found->second;
        if (action == "drop") return;
        std::string bytes;
        // "stale" sends a failed answer for the previous sequence before the real one; it is
        // skipped when seq is 0.
        if (action == "stale" && seq > 0) bytes += Response(options, code, seq - 1, "status:0xE5F6");
        // "unknown" puts a lone 0x1234 integer, a code no request maps to, in front of the answer.
        if (action == "unknown") bytes += Message(false).Integer(0x1234).Bytes();
        bytes += Response(options, code, seq, action);
        // "halfdrop" sends only the first half of the bytes and then ends the connection.
        if (action == "halfdrop") bytes.resize(bytes.size() / 2);
        if (!net::sendAll(socket, bytes.data(), bytes.size(), -1).ok()) return;
        if (action == "halfdrop" || action == "longtext" || action == "badcount") return;
    }
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Each option consumes the next argument. An option without a value, or any unknown word,
        // falls to the final branch and fails the parse.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (arg == "--port" && (v = value())) {
            options.port = static_cast<uint16_t>(std::strtoul(v, nullptr, 10));
        } else if (arg == "--log" && (v = value())) {
            options.log = v;
        } else if (arg == "--connections" && (v = value())) {
            options.connections = std::strtol(v, nullptr, 10);
        } else if (arg == "--version" && (v = value())) {
            if (std::sscanf(v, "%u.%u", &options.major, &options.minor) != 2) return false;
        } else if (arg == "--answer" && (v = value())) {
            std::string spec = v;
            size_t eq = spec.find('=');
            if (eq == std::string::npos) return false;
            // The code accepts decimal or 0x hex. A repeated code keeps its last action.
            options.actions[static_cast<uint32_t>(std::strtoul(spec.substr(0, eq).c_str(), nullptr, 0))] =
                spec.substr(eq + 1);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: fake_emulator [--port N] [--log FILE] [--version A.B] [--connections N] "
                     "[--answer CODE=ACTION]...\n");
        return 2;
    }
    net::Socket listener = net::listenTcp(options.port, net::BindAddress::Loopback, 4).valueOr(platform::net::Socket());
    if (!listener) {
        std::perror("fake_emulator: listen");
        return 1;
    }
    // The port printed is read back from the listener, not taken from the option.
    std::printf("listening on %u\n", net::localPort(listener));
    std::fflush(stdout);
    // A failed accept still counts toward --connections, because continue runs ++served.
    for (long served = 0; options.connections < 0 || served < options.connections; ++served) {
        net::Socket peer = net::acceptTcp(listener, -1).valueOr(platform::net::Socket());
        if (!peer) continue;
        // Without the option answers only wait longer; the stream is the same.
        platform::ignoreStatus(net::setNodelay(peer, true));
        Serve(options, peer);
        platform::ignoreStatus(net::drainAndClose(peer));  // the next client is served all the same
    }
    return 0;
}
