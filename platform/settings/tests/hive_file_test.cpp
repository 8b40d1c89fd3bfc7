#include "platform/settings/hive_file.h"

#include <gtest/gtest.h>

using platform::SettingsValue;
using platform::ValueType;
namespace hive = platform::hive;

namespace {

TEST(HiveFileTest, SerializeThenParseGivesTheSameData) {
    hive::HiveData data;
    SettingsValue text{"Text", ValueType::String, std::string("a\0b\x01\x7f\"\\", 7), 0};
    SettingsValue expand{"", ValueType::ExpandString, "%PATH%", 0};
    SettingsValue number{"N", ValueType::Number, "", 0xFFFFFFFF};
    SettingsValue empty{"Empty", ValueType::Binary, "", 0};
    SettingsValue bytes{"Bytes", ValueType::Binary, std::string("\x00\xff\x10", 3), 0};
    data.keys.push_back({"Software\\Varnel", {text, expand, number, empty, bytes}});
    data.keys.push_back({"Platform\\Drives\\E", {}});

    const hive::HiveData back = hive::parse(hive::serialize(data));
    ASSERT_EQ(back.keys.size(), 2u);
    EXPECT_EQ(back.keys[1].path, "Platform\\Drives\\E");
    ASSERT_EQ(back.keys[0].values.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        const auto& a = data.keys[0].values[i];
        const auto& b = back.keys[0].values[i];
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.data, b.data);
        EXPECT_EQ(a.number, b.number);
    }
}

TEST(HiveFileTest, DamagedLinesAreSkippedAndDuplicatesKeepTheFirst) {
    const char* text =
        "\"Orphan\"=sz:\"before any key\"\n"
        "[K]\n"
        "\"a\"=dword:123456789\n"  // nine digits
        "\"b\"=hex:0\n"            // odd digit count
        "\"c\"=hex:01,\n"          // trailing comma
        "\"d\"=sz:\"bad \\q escape\"\n"
        "\"e\"=sz:\"x\" tail\n"
        "\"f\"=unknown:1\n"
        "\"ok\"=sz:\"first\"\n"
        "\"OK\"=sz:\"second\"\n"
        "[k]\n"
        "\"more\"=dword:1\n"
        "[unterminated\n"
        "\"lost\"=dword:2\n"
        "[ctl\x01key]\n";
    const hive::HiveData data = hive::parse(text);
    ASSERT_EQ(data.keys.size(), 1u);
    const auto& values = data.keys[0].values;
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].name, "ok");
    EXPECT_EQ(values[0].data, "first");
    EXPECT_EQ(values[1].name, "more");
}

}  // namespace
