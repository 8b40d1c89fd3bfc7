/*
 * Checks map_peer_file_name and name_from_field on their own, with no connection or directory: a
 * table of console names against their mapped paths or refusal, then one 32-byte field cut at
 * different zero bytes.
 */
#include <gtest/gtest.h>

#include "target-servers/file_sink.h"

namespace target_servers {
namespace {

TEST(PeerFileNameTest, MapsDriveFormsAndRefusesNamesOutsideTheRoot) {
    struct Case {
        const char* peer;
        const char* mapped;  // null: refused
    };
    // Dots alone are not refused: ".", "..." and "a..b" pass, and only a whole ".." component
    // fails. "c:" and "c:\" leave an empty name and are refused like "".
    const Case cases[] = {
        {"c:\\logs\\f.bin", "logs/f.bin"},
        {"c:f", "f"},
        {"Z:/a/b", "a/b"},
        {"f.bin", "f.bin"},
        {"a/b\\c", "a/b/c"},
        {"dir\\.\\f", "dir/./f"},
        {"...", "..."},
        {"a..b", "a..b"},
        {"..", nullptr},
        {"..\\x", nullptr},
        {"a\\..\\..\\x", nullptr},
        {"a/../b", nullptr},
        {"c:..\\x", nullptr},
        {"c:\\\\x", nullptr},
        {"\\x", nullptr},
        {"/x", nullptr},
        {"\\\\srv\\x", nullptr},
        {"//srv/x", nullptr},
        {"a\tb", nullptr},
        {"a\x7f", nullptr},
        {"\x1b[2J", nullptr},
        {"", nullptr},
        {"c:", nullptr},
        {"c:\\", nullptr},
    };
    for (const Case& c : cases) {
        std::optional<std::string> mapped = map_peer_file_name(c.peer);
        if (c.mapped == nullptr) {
            // Printing the unexpected mapping shows where a refused name would have gone.
            EXPECT_FALSE(mapped.has_value()) << c.peer << " -> " << mapped.value_or("");
        } else {
            ASSERT_TRUE(mapped.has_value()) << c.peer;
            EXPECT_EQ(*mapped, c.mapped);
        }
    }
}

TEST(PeerFileNameTest, NameFieldEndsAtZeroOrFillsAllBytes) {
    uint8_t field[32];
    std::fill(std::begin(field), std::end(field), 'n');
    EXPECT_EQ(name_from_field(field), std::string(32, 'n'));
    // A zero at index 5 cuts the name to its first five bytes; a zero at index 0 leaves it empty.
    field[5] = 0;
    EXPECT_EQ(name_from_field(field), "nnnnn");
    field[0] = 0;
    EXPECT_EQ(name_from_field(field), "");
}

}  // namespace
}  // namespace target_servers
