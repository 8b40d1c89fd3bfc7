/*
 * Checks parseMountInfo on lines in the mountinfo layout and findMountAt on the list it returns.
 * Each parameterised case gives one line together with the fields it should yield, or says that no
 * entry should come back. Expected flags are MS_* constants from sys/mount.h, gathered from the
 * per-mount options before the lone "-" field and from the super options after it; "ro" in either
 * place sets readOnly.
 */
#include "platform/drives/mount_table.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

namespace {

using platform::MountInfo;

// One table row: parsed says whether the line yields an entry, and the other fields are checked
// only when it does.
struct LineCase {
    const char* label;
    const char* line;
    bool parsed;
    const char* mountPoint;
    const char* fsType;
    const char* source;
    bool readOnly;
    unsigned long keepFlags;
};

// gtest prints a failing parameter with this overload, so a failure names the case by its label.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.label; }

class MountInfoLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(MountInfoLineTest, ParsesOneLine) {
    const LineCase& c = GetParam();
    const auto mounts = platform::parseMountInfo(c.line);
    // A single line parses into exactly one entry or none.
    ASSERT_EQ(mounts.size(), c.parsed ? 1u : 0u);
    if (!c.parsed) return;
    const MountInfo& m = mounts[0];
    EXPECT_EQ(m.mountPoint, c.mountPoint);
    EXPECT_EQ(m.fsType, c.fsType);
    EXPECT_EQ(m.source, c.source);
    EXPECT_EQ(m.readOnly, c.readOnly);
    EXPECT_EQ(m.keepFlags, c.keepFlags);
}

// Octal escapes \040 and \134 decode to a space and a backslash, while an incomplete one such as
// \04 is kept as written. Option names match only whole, so nosuidx, rox and syncx set nothing. A
// line with no "-" field, or with only the type after it, gives no entry. The last argument names
// each instance after its label.
INSTANTIATE_TEST_SUITE_P(
    Lines, MountInfoLineTest,
    ::testing::Values(
        LineCase{"PlainFat", "40 28 7:0 / /mnt/emu rw,relatime - vfat /dev/loop0 rw,fmask=0022", true, "/mnt/emu",
                 "vfat", "/dev/loop0", false, MS_RELATIME},
        LineCase{"OptionalFieldsAndFlags",
                 "41 28 8:17 / /media/e rw,nosuid,nodev,noexec,noatime shared:5 master:2 - vfat "
                 "/dev/sdb1 rw,sync,lazytime",
                 true, "/media/e", "vfat", "/dev/sdb1", false,
                 MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_NOATIME | MS_SYNCHRONOUS | MS_LAZYTIME},
        LineCase{"EscapedSpaceAndBackslash", "42 28 8:18 / /mnt/my\\040drive\\134x ro - msdos /dev/sdc\\0401 rw", true,
                 "/mnt/my drive\\x", "msdos", "/dev/sdc 1", true, 0},
        LineCase{"ReadOnlySuperblock", "43 28 0:50 / /m rw - tmpfs tmpfs ro,size=10k", true, "/m", "tmpfs", "tmpfs",
                 true, 0},
        LineCase{"OptionNamesAreWhole", "44 28 0:51 / /m rw,nosuidx,rox - tmpfs tmpfs rw,syncx", true, "/m", "tmpfs",
                 "tmpfs", false, 0},
        LineCase{"NoSuperOptions", "45 28 0:52 / /m rw - tmpfs tmpfs", true, "/m", "tmpfs", "tmpfs", false, 0},
        LineCase{"TruncatedEscapeKept", "46 28 0:53 / /m\\04 rw - tmpfs t rw", true, "/m\\04", "tmpfs", "t", false, 0},
        LineCase{"NoSeparator", "47 28 0:54 / /m rw tmpfs tmpfs rw", false, "", "", "", false, 0},
        LineCase{"NothingAfterSeparator", "48 28 0:55 / /m rw - tmpfs", false, "", "", "", false, 0},
        LineCase{"TooShort", "49 28 0:56 /", false, "", "", "", false, 0},
        LineCase{"Empty", "", false, "", "", "", false, 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(MountTable, TopmostMountAtAPathWins) {
    // Later lines stack on earlier ones at the same point; the garbage line is skipped, which
    // leaves three entries.
    const auto mounts = platform::parseMountInfo(
        "1 0 0:1 / /mnt rw - ext4 /dev/a rw\n"
        "2 1 0:2 / /mnt/emu rw - vfat /dev/b rw\n"
        "garbage line\n"
        "3 2 0:3 / /mnt/emu ro - tmpfs none rw\n");
    ASSERT_EQ(mounts.size(), 3u);
    MountInfo m;
    // Two mounts sit at /mnt/emu, and the later one (tmpfs, ro) is returned.
    ASSERT_TRUE(platform::findMountAt(mounts, "/mnt/emu", m));
    EXPECT_EQ(m.fsType, "tmpfs");
    EXPECT_TRUE(m.readOnly);
    // Only an exact mount point matches: neither a path below it nor a prefix of it finds a mount.
    EXPECT_FALSE(platform::findMountAt(mounts, "/mnt/emu/sub", m));
    EXPECT_FALSE(platform::findMountAt(mounts, "/mnt/em", m));
}

}  // namespace
