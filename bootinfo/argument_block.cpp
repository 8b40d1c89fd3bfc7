/*
 * Writes and erases the argument block inside a boot info buffer of kBootInfoSize bytes.
 * ClearArgumentBlock reads the offset word and zeroes everything from that offset to the end.
 * PackArgumentBlock lays the strings downward from the buffer's end, puts the offset table and the
 * count below them, and stores the block's offset in the word last. The argument packer clears
 * first, when an existing file was read, and then packs.
 */
#include "bootinfo/argument_block.h"

#include "bootinfo/boot_info_file.h"
#include "platform/bytes/big_endian.h"

#include <cstring>

namespace bootinfo {

void ClearArgumentBlock(std::uint8_t* buffer) {
    const std::uint32_t offset = platform::bigendian::load32(buffer + kArgumentBlockOffsetWord);
    // An offset of 0 means there is no block, and the upper bound keeps the memset inside the
    // buffer.
    if (offset >= 1 && offset < static_cast<std::uint32_t>(kBootInfoSize)) {
        std::memset(buffer + offset, 0, static_cast<std::size_t>(kBootInfoSize) - offset);
    }
}

bool PackArgumentBlock(std::uint8_t* buffer, const char* firstArg, const std::vector<const char*>& gameArgs) {
    // The strings go downwards from the end: the last game argument first, the first argument last.
    const std::size_t count = gameArgs.size() + 1;
    std::vector<long long> offsets(count);
    long long position = kBootInfoSize;
    // The loop runs backward so that the first argument lands lowest. For example, firstArg
    // "a.bxe" alone gives position 8192 - 6 = 8186.
    for (std::size_t i = count; i-- > 0;) {
        const char* text = i == 0 ? firstArg : gameArgs[i - 1];
        position -= static_cast<long long>(std::strlen(text)) + 1;
        // The check runs before any byte is written, so a false return leaves the buffer
        // unchanged.
        if (position < kLowestArgumentBlock) {
            return false;  // the strings alone reach below the lowest block offset
        }
        offsets[i] = position;
    }
    // Continuing the example: 8186 rounds down to tableEnd 8184, a count of 1 gives table 8184 - 8
    // = 8176, and block is 8172.
    const long long tableEnd = offsets[0] & ~3LL;
    const long long table = tableEnd - 4LL * static_cast<long long>(count + 1);
    const long long block = table - 4;
    if (block < kLowestArgumentBlock) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const char* text = i == 0 ? firstArg : gameArgs[i - 1];
        std::memcpy(buffer + offsets[i], text, std::strlen(text) + 1);
        platform::bigendian::store32(buffer + table + 4 * static_cast<long long>(i),
                                     static_cast<std::uint32_t>(offsets[i]));
    }
    platform::bigendian::store32(buffer + table + 4 * static_cast<long long>(count), 0);
    // Zeroes the alignment gap between the table's end and the first string, here bytes 8184 and
    // 8185.
    std::memset(buffer + tableEnd, 0, static_cast<std::size_t>(offsets[0] - tableEnd));
    platform::bigendian::store32(buffer + block, static_cast<std::uint32_t>(count));
    platform::bigendian::store32(buffer + kArgumentBlockOffsetWord, static_cast<std::uint32_t>(block));
    return true;
}

}  // namespace bootinfo
