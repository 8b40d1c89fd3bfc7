// Helpers of the flash loader's tests: captured streams, load files, pty pairs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "flashload/load_channel.h"
#include "flashload/load_file.h"
#include "platform/testing/scratch_dir.h"

namespace flashload_test {

using Bytes = std::vector<uint8_t>;

class Captured {
public:
    Captured() : out_(std::tmpfile()), err_(std::tmpfile()) {}
    ~Captured() {
        std::fclose(out_);
        std::fclose(err_);
    }
    flashpush::Streams streams() const { return {out_, err_}; }
    std::string out() const { return read(out_); }
    std::string err() const { return read(err_); }

private:
    static std::string read(std::FILE* f);
    std::FILE* out_;
    std::FILE* err_;
};

// One record of a load file.
struct Record {
    flashpush::LoadBlockHeader header;
    Bytes data;
};
Record data_record(uint32_t dest, const Bytes& data, uint16_t type = 1);
Record header_only_record(uint32_t dest);

// The 18 header bytes as they appear in the file and on the wire.
Bytes header_wire(const flashpush::LoadBlockHeader& header);
Bytes file_bytes(const std::vector<Record>& records);
// What the loader sends for the records (up to the last) and the termination header.
Bytes wire_bytes(const std::vector<Record>& records, bool boot);

// A file under $TMPDIR holding bytes; removed at the end.
class TempFile {
public:
    explicit TempFile(const Bytes& bytes);
    const std::string& path() const { return path_; }

private:
    kit_test::ScratchDir dir_{"ldr"};
    std::string path_;
};

// A pty pair whose slave path a port can open; the test holds the master.
class Pty {
public:
    Pty();
    ~Pty();
    int master() const { return master_; }
    const std::string& slave() const { return slave_; }
    void close_master();

private:
    int master_ = -1;
    std::string slave_;
};

Bytes pseudo_random(size_t count, uint32_t seed);

}  // namespace flashload_test
