/*
 * Plays the target side of a serial loader over a Stream, which is three function objects
 * (read_exact, write, close) built either on a TCP socket or on a file descriptor. answer_autobaud
 * runs first: it waits for "abc" probes, answers one with 'a', then swallows any further probes.
 * If it reads bytes that are not a probe, it pushes them back by wrapping read_exact, so
 * serve_load must then use the same Stream object. serve_load reads 18-byte block headers and
 * their data, answers each step as the BlockScript for that block says, and records every byte
 * received in the Session. It stops at the terminating header, at any answer other than a single
 * ACK byte, or when the stream ends.
 */
#include "tools/fake-flash-target/fake_flash_target.h"
#include "platform/base/eintr.h"
#include "platform/bytes/big_endian.h"

#include <poll.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace fake_flash {

namespace net = platform::net;

namespace {

// Each read and write on both kinds of stream uses this as its timeout, so a silent loader makes
// the call fail instead of hanging.
constexpr int kIdleLimitMs = 20000;  // a peer that says nothing for this long has gone

// Sends an answer; false when the script closes the stream.
bool answer(Stream& stream, const Answer& a) {
    // A Close answer sends nothing. For an fd stream, close only clears the shared flag, so every
    // later read and write of that Stream fails.
    if (a.kind == Answer::Close) {
        stream.close();
        return false;
    }
    // TwoBytes sends the value twice in a row; any other kind sends it once.
    uint8_t bytes[2] = {a.value, a.value};
    return stream.write(bytes, a.kind == Answer::TwoBytes ? 2 : 1);
}

// Puts bytes back in front of what the stream still holds.
void unread(Stream& stream, const uint8_t* data, size_t length) {
    // The pending bytes are held by a shared pointer so that copies of the lambda drain one
    // buffer. Each call takes from pending first and then from the wrapped reader. For example,
    // with 3 bytes pushed back, an 18-byte read gets those 3 bytes and then 15 from the stream.
    // Only this Stream object is changed; copies taken earlier still read the bare stream.
    auto pending = std::make_shared<Bytes>(data, data + length);
    stream.read_exact = [inner = stream.read_exact, pending](uint8_t* out, size_t wanted) {
        const size_t from_pending = std::min(wanted, pending->size());
        std::copy_n(pending->begin(), from_pending, out);
        pending->erase(pending->begin(), pending->begin() + static_cast<std::ptrdiff_t>(from_pending));
        return from_pending == wanted || inner(out + from_pending, wanted - from_pending);
    };
}

}  // namespace

Stream socket_stream(net::Socket& socket) {
    Stream s;
    // The socket is captured by reference, so it must outlive the Stream.
    s.read_exact = [&socket](uint8_t* data, size_t length) {
        return net::recvAll(socket, data, length, kIdleLimitMs).ok();
    };
    s.write = [&socket](const uint8_t* data, size_t length) {
        return net::sendAll(socket, data, length, kIdleLimitMs).ok();
    };
    s.close = [&socket] { platform::ignoreStatus(net::drainAndClose(socket)); };  // the script ends the stream
    return s;
}

Stream fd_stream(int fd) {
    // The flag is shared by all three lambdas, so close stops the read and write loops; an
    // unfinished read or write then returns false.
    auto open = std::make_shared<bool>(true);
    Stream s;
    s.read_exact = [fd, open](uint8_t* data, size_t length) {
        size_t done = 0;
        while (done < length && *open) {
            pollfd p{fd, POLLIN, 0};
            const int r = platform::retryOnEintr([&] { return ::poll(&p, 1, kIdleLimitMs); });
            // A poll that times out after kIdleLimitMs (0) or fails (-1) ends the read as a
            // failure.
            if (r <= 0) {
                return false;
            }
            const ssize_t n = platform::retryOnEintr([&] { return ::read(fd, data + done, length - done); });
            // A non-blocking descriptor may report EAGAIN even after poll; the loop polls again
            // instead of failing.
            if (n < 0 && errno == EAGAIN) {
                continue;
            }
            // A read of 0 means end of file, which fails the read just as an error does.
            if (n <= 0) {
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return done == length;
    };
    s.write = [fd, open](const uint8_t* data, size_t length) {
        size_t done = 0;
        while (done < length && *open) {
            const ssize_t n = platform::retryOnEintr([&] { return ::write(fd, data + done, length - done); });
            if (n <= 0) {
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return done == length;
    };
    s.close = [open] { *open = false; };
    return s;
}

// ignore counts the whole probes that get no answer. With ignore = 1, the first "abc" is passed
// over and the second is answered with 'a'.
bool answer_autobaud(Stream& stream, unsigned ignore) {
    // Looks for "abc" in the byte stream.
    unsigned matched = 0;
    unsigned probes = 0;
    for (;;) {
        uint8_t c = 0;
        if (!stream.read_exact(&c, 1)) {
            return false;
        }
        const uint8_t expect = static_cast<uint8_t>("abc"[matched]);
        // A mismatching 'a' restarts the match at 1. For example, "aabc" goes 1, 1, 2, 3.
        matched = c == expect ? matched + 1 : (c == 'a' ? 1 : 0);
        if (matched == 3) {
            matched = 0;
            if (probes++ >= ignore) {
                uint8_t a = 'a';
                if (!stream.write(&a, 1)) {
                    return false;
                }
                break;
            }
        }
    }
    // A slow answer lets the loader probe again before it reads the 'a': those probes stand
    // before the first header and are no part of the load.
    for (;;) {
        uint8_t next[3];
        // Bytes are read three at a time. A group that is exactly "abc" is dropped; any other
        // group is pushed back for serve_load. This returns true even when the read fails.
        if (!stream.read_exact(next, sizeof next)) {
            return true;  // the loader went; the load sees the end
        }
        if (std::memcmp(next, "abc", 3) != 0) {
            unread(stream, next, sizeof next);
            return true;
        }
    }
}

Session serve_load(Stream& stream, const std::vector<BlockScript>& script) {
    Session session;
    for (;;) {
        uint8_t header[18];
        // Header layout as read here: magic at 0, destination at 4, length at 8, type at 12. Bytes
        // 14 to 17 are only recorded.
        if (!stream.read_exact(header, sizeof header)) {
            return session;
        }
        session.received.insert(session.received.end(), header, header + sizeof header);
        const uint32_t magic = platform::bigendian::load32(header);
        const uint32_t dest = platform::bigendian::load32(header + 4);
        const uint32_t length = platform::bigendian::load32(header + 8);
        const uint16_t type = platform::bigendian::load16(header + 12);
        // The terminating header has this magic, an all-ones destination and type 0. An all-ones
        // length marks the session as boot.
        if (magic == 0x4C445220 && dest == 0xFFFFFFFF && type == 0) {
            session.terminated = true;
            session.boot = length == 0xFFFFFFFF;
            // Wait for the loader to close its side.
            uint8_t scrap;
            // This waits for one more byte or the end of the stream; the result does not matter.
            stream.read_exact(&scrap, 1);
            return session;
        }
        // Blocks beyond the script are answered with a default-constructed BlockScript.
        const BlockScript block = session.blocks < script.size() ? script[session.blocks] : BlockScript{};
        ++session.blocks;
        // The answer is sent before the check. After anything but a single 0x06 byte, the rest of
        // the stream is recorded until it ends.
        if (!answer(stream, block.header) || block.header.value != 0x06 || block.header.kind != Answer::Byte) {
            // The loader ends the load after anything but a single ACK.
            uint8_t scrap;
            while (stream.read_exact(&scrap, 1)) {
                session.received.push_back(scrap);
            }
            return session;
        }
        // A type-4 header carries no data part, so its length is not read.
        if (type == 4) {
            continue;
        }
        // The data part is as long as the header's length field says, and it is answered with the
        // block's data answer.
        Bytes data(length);
        if (!stream.read_exact(data.data(), data.size())) {
            return session;
        }
        session.received.insert(session.received.end(), data.begin(), data.end());
        if (!answer(stream, block.data) || block.data.value != 0x06 || block.data.kind != Answer::Byte) {
            uint8_t scrap;
            while (stream.read_exact(&scrap, 1)) {
                session.received.push_back(scrap);
            }
            return session;
        }
    }
}

}  // namespace fake_flash
