/*
 * Tests flashpush::read_record, which reads one record (a header, then its data) from a stdio
 * stream into a LoadBlockHeader and a byte vector and returns 0 or a negative code. read_codes and
 * codes_of call it until the first non-zero code, over a temporary file or over any stream.
 * failing_after builds a glibc cookie stream whose reads fail with EIO after its bytes, so a read
 * error can be told apart from the end of the file. The tables expect -4 when fewer bytes than a
 * whole header remain, and -2 (kRecordShortData) when a record's data is short or missing.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "flashload/load_file.h"
#include "test_support.h"

namespace {

using namespace flashload_test;
using flashpush::LoadBlockHeader;

// Reads all records of a file: the codes in order, ending with the first non-zero one.
std::vector<int> read_codes(const Bytes& bytes, std::vector<LoadBlockHeader>* headers = nullptr) {
    // The bytes are written to a temporary file, and its path is reopened for binary reading so
    // read_record sees an ordinary file stream.
    TempFile file(bytes);
    std::FILE* f = std::fopen(file.path().c_str(), "rb");
    std::vector<int> codes;
    std::vector<uint8_t> data;
    for (;;) {
        LoadBlockHeader h{};
        // One data vector is reused for every record, as the loader would reuse it.
        int r = flashpush::read_record(f, &h, &data);
        codes.push_back(r);
        if (r != 0) {
            break;
        }
        // Only successful reads add a header, so the headers match the 0 codes one for one.
        if (headers) {
            headers->push_back(h);
        }
    }
    std::fclose(f);
    return codes;
}

// A stream that gives `bytes`, then fails every further read with EIO.
std::FILE* failing_after(const Bytes& bytes) {
    // The stream owns this state: it is allocated when the stream is opened and deleted by the
    // close callback, so fclose frees it.
    struct State {
        Bytes bytes;
        size_t at = 0;
    };
    cookie_io_functions_t io{};
    io.read = [](void* cookie, char* buffer, size_t size) -> ssize_t {
        State* state = static_cast<State*>(cookie);
        // Once every byte has been served, each read sets EIO and returns -1, which stdio records
        // as an error rather than as end of file.
        if (state->at == state->bytes.size()) {
            errno = EIO;
            return -1;
        }
        // A read copies the smaller of the request and what remains, so stdio's buffered reads may
        // take the bytes in several pieces.
        const size_t n = std::min(size, state->bytes.size() - state->at);
        std::memcpy(buffer, state->bytes.data() + state->at, n);
        state->at += n;
        return static_cast<ssize_t>(n);
    };
    io.close = [](void* cookie) {
        delete static_cast<State*>(cookie);
        return 0;
    };
    return fopencookie(new State{bytes}, "rb", io);
}

std::vector<int> codes_of(std::FILE* f) {
    std::vector<int> codes;
    std::vector<uint8_t> data;
    // r starts at 0, so at least one record is read, and the loop stops at the first non-zero
    // code.
    for (int r = 0; r == 0;) {
        LoadBlockHeader h{};
        r = flashpush::read_record(f, &h, &data);
        codes.push_back(r);
    }
    // Closing runs the cookie close callback, which frees the stream's state.
    std::fclose(f);
    return codes;
}

TEST(LoadFileTest, AReadErrorIsNoEndOfTheFile) {
    const Bytes one = file_bytes({data_record(0x80000000, pseudo_random(100, 3))});
    Bytes torn = one;
    // resize pads with zero bytes, so the 7 bytes look like the start of a header but are fewer
    // than a whole one.
    torn.resize(one.size() + 7);  // part of a second header, then the error
    // The prefixes are: nothing, one whole record, that record plus 7 bytes, and that record
    // without its last 20 bytes, which fall inside its 100 data bytes. Even the empty and the
    // header-fragment cases, which give -4 from a plain file, must end with kRecordShortData here
    // because the read fails.
    for (const Bytes& before : {Bytes{}, one, torn, Bytes(one.begin(), one.end() - 20)}) {
        std::vector<int> codes = codes_of(failing_after(before));
        EXPECT_EQ(codes.back(), flashpush::kRecordShortData) << before.size();
    }
    // With exactly one record before the error, the first call succeeds and only the second
    // reports the failure.
    EXPECT_EQ(codes_of(failing_after(one)), (std::vector<int>{0, flashpush::kRecordShortData}));
}

TEST(LoadFileTest, ALengthFromAPipeTakesOnlyTheMemoryOfTheBytesThatCame) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    // The header claims a Length of 0xFFFFFFF0 while only 100000 data bytes follow.
    Record huge{{1, 2, 0xFFFFFFF0u, 1, 0, 0}, pseudo_random(100000, 5)};
    const Bytes bytes = file_bytes({huge});
    // The write runs on its own thread because 100000 bytes exceed what a pipe holds, so a
    // single-threaded write would block before the read began.
    std::thread writer([&] {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(fds[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::close(fds[1]);
    });
    std::FILE* f = ::fdopen(fds[0], "rb");
    ASSERT_NE(f, nullptr);
    LoadBlockHeader h{};
    std::vector<uint8_t> data;
    EXPECT_EQ(flashpush::read_record(f, &h, &data), flashpush::kRecordShortData);
    EXPECT_EQ(h.Length, 0xFFFFFFF0u);
    // A capacity under 1 MiB shows the buffer grows with the bytes that arrive rather than being
    // reserved for the nearly 4 GiB the Length claims.
    EXPECT_LT(data.capacity(), 1024u * 1024u);
    writer.join();
    std::fclose(f);
}

TEST(LoadFileTest, TruncationRules) {
    const Record a = data_record(0x80000000, Bytes{1, 2, 3, 4, 5});
    const Record h = header_only_record(0x81000000);
    Bytes whole = file_bytes({a, h});
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<int> codes;
    };
    // cut drops bytes from the end; extra appends 0xEE bytes.
    auto cut = [](Bytes b, size_t drop) {
        b.resize(b.size() - drop);
        return b;
    };
    auto extra = [](Bytes b, size_t n) {
        b.insert(b.end(), n, 0xEE);
        return b;
    };
    // A data record with no bytes must give -2, not an empty success.
    Record zero = data_record(0x1000, {});
    // Trailing bytes shorter than a header (1 or 17 of them) end cleanly with -4, like an exact
    // end. Short data, a zero-length data record and a Length past the file each give -2 at once.
    // The 200000-byte record shows data longer than one read still arrives whole.
    const std::vector<Case> cases = {
        {"exact records", whole, {0, 0, -4}},
        {"empty file", {}, {-4}},
        {"1 extra byte", extra(whole, 1), {0, 0, -4}},
        {"17 extra bytes", extra(whole, 17), {0, 0, -4}},
        {"partial trailing header", cut(whole, 5), {0, -4}},
        {"truncated data", cut(file_bytes({a}), 1), {-2}},
        {"data record of length 0", file_bytes({zero}), {-2}},
        {"length beyond the file", file_bytes({{{1, 2, 0xFFFFFFF0u, 1, 0, 0}, {}}}), {-2}},
        {"data of more than one piece", file_bytes({data_record(7, pseudo_random(200000, 9)), h}), {0, 0, -4}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_codes(c.bytes), c.codes) << c.what;
    }
    std::vector<LoadBlockHeader> headers;
    read_codes(whole, &headers);
    ASSERT_EQ(headers.size(), 2u);
    // Every record's header carries the magic value 0x12345678.
    EXPECT_EQ(headers[0].magic, 0x12345678u);
    EXPECT_EQ(headers[0].DestAddress, 0x80000000u);
    EXPECT_EQ(headers[0].Length, 5u);
    EXPECT_EQ(headers[0].DataCRC, a.header.DataCRC);
    EXPECT_EQ(headers[0].HdrCRC, a.header.HdrCRC);
    // A header-only record carries a Length but no data follows it.
    EXPECT_EQ(headers[1].Type, 4);
    // The header-only record's Length is 0x40, but its next read goes straight on to the following
    // header.
    EXPECT_EQ(headers[1].Length, 0x40u);
}

}  // namespace
