/*
 * Builds what the flash loader tests share: records with filled-in CRC16 fields, their bytes as a
 * load file and as wire traffic, stdout/stderr captured in temporary files, a raw pty pair and
 * repeatable pseudo-random payloads. One list of Records feeds both file_bytes and wire_bytes, so
 * a file and the traffic expected for it come from the same data.
 */
#include "test_support.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <cstdlib>

#include "flashload/cm_crc16.h"
#include "platform/bytes/big_endian.h"
#include "platform/testing/pty_name.h"

using namespace flashpush;

namespace flashload_test {

// Returns everything written so far. It flushes the buffer and reads from the start, then seeks
// back to the end so later output is appended and the next call sees it too.
std::string Captured::read(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        text.append(buffer, n);
    }
    std::fseek(f, 0, SEEK_END);
    return text;
}

namespace {
flashpush::LoadBlockHeader with_crc(flashpush::LoadBlockHeader h) {
    uint8_t bytes[16];
    flashpush::header_bytes(h, bytes);
    // CRC16 with seed 0 over the 16 bytes header_bytes produces; header_wire later stores it as
    // bytes 16 and 17.
    h.HdrCRC = crc16(bytes, 16, 0);
    return h;
}
}  // namespace

Record data_record(uint32_t dest, const Bytes& data, uint16_t type) {
    uint16_t data_crc = crc16(data.data(), data.size(), 0);
    // The payload's size and CRC16 are placed before with_crc runs, so the header CRC is computed
    // with them in place.
    return {with_crc({0x12345678, dest, static_cast<uint32_t>(data.size()), type, data_crc, 0}), data};
}

// Carries no payload, so file_bytes writes only its 18 header bytes for it.
Record header_only_record(uint32_t dest) { return {with_crc({0x12345678, dest, 0x40, 4, 0, 0}), {}}; }

Bytes header_wire(const flashpush::LoadBlockHeader& h) {
    Bytes out(18);
    flashpush::header_bytes(h, out.data());
    platform::bigendian::store16(out.data() + 16, h.HdrCRC);
    return out;
}

Bytes file_bytes(const std::vector<Record>& records) {
    Bytes out;
    for (const Record& r : records) {
        Bytes h = header_wire(r.header);
        out.insert(out.end(), h.begin(), h.end());
        out.insert(out.end(), r.data.begin(), r.data.end());
    }
    return out;
}

Bytes wire_bytes(const std::vector<Record>& records, bool boot) {
    Bytes out = file_bytes(records);
    Bytes end = header_wire(flashpush::termination_header(boot));
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

TempFile::TempFile(const Bytes& bytes)
    : path_(dir_.write("load.bin", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {}

Pty::Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    // If any setup step fails, slave_ stays empty and the master is left unconfigured.
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
        slave_ = kit_test::ptyPeerName(master_);
        termios t{};
        // The master side carries bytes unchanged too.
        if (tcgetattr(master_, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(master_, TCSANOW, &t);
        }
    }
}

Pty::~Pty() { close_master(); }

void Pty::close_master() {
    if (master_ >= 0) {
        ::close(master_);
        // Reset to -1 so the destructor, or a second call, does not close the descriptor again.
        master_ = -1;
    }
}

Bytes pseudo_random(size_t count, uint32_t seed) {
    Bytes out(count);
    for (uint8_t& b : out) {
        // One multiply-add step of a 32-bit state; each byte is the state's top 8 bits, so a given
        // seed always yields the same bytes.
        seed = seed * 1664525 + 1013904223;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return out;
}

}  // namespace flashload_test
