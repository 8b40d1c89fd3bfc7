#include <gtest/gtest.h>

#include <cstdio>

#include "flashload/load_file.h"
#include "test_support.h"

namespace {

using namespace flashload_test;
using flashpush::LoadBlockHeader;

// Reads all records of a file: the codes in order, ending with the first non-zero one.
std::vector<int> read_codes(const Bytes& bytes, std::vector<LoadBlockHeader>* headers = nullptr) {
    TempFile file(bytes);
    std::FILE* f = std::fopen(file.path().c_str(), "rb");
    std::vector<int> codes;
    std::vector<uint8_t> data;
    for (;;) {
        LoadBlockHeader h{};
        int r = flashpush::read_record(f, &h, &data);
        codes.push_back(r);
        if (r != 0) {
            break;
        }
        if (headers) {
            headers->push_back(h);
        }
    }
    std::fclose(f);
    return codes;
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
    auto cut = [](Bytes b, size_t drop) {
        b.resize(b.size() - drop);
        return b;
    };
    auto extra = [](Bytes b, size_t n) {
        b.insert(b.end(), n, 0xEE);
        return b;
    };
    Record zero = data_record(0x1000, {});
    const std::vector<Case> cases = {
        {"exact records", whole, {0, 0, -4}},
        {"empty file", {}, {-4}},
        {"1 extra byte", extra(whole, 1), {0, 0, -4}},
        {"17 extra bytes", extra(whole, 17), {0, 0, -4}},
        {"partial trailing header", cut(whole, 5), {0, -4}},
        {"truncated data", cut(file_bytes({a}), 1), {-2}},
        {"data record of length 0", file_bytes({zero}), {-2}},
        {"length beyond the file", file_bytes({{{1, 2, 0xFFFFFFF0u, 1, 0, 0}, {}}}), {-2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_codes(c.bytes), c.codes) << c.what;
    }
    std::vector<LoadBlockHeader> headers;
    read_codes(whole, &headers);
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0].magic, 0x12345678u);
    EXPECT_EQ(headers[0].DestAddress, 0x80000000u);
    EXPECT_EQ(headers[0].Length, 5u);
    EXPECT_EQ(headers[0].DataCRC, a.header.DataCRC);
    EXPECT_EQ(headers[0].HdrCRC, a.header.HdrCRC);
    // A header-only record carries a Length but no data follows it.
    EXPECT_EQ(headers[1].Type, 4);
    EXPECT_EQ(headers[1].Length, 0x40u);
}

}  // namespace
