// Fuzz target: an existing boot info file of any content read as the argument packer reads it,
// its old argument block cleared and a new one packed from arguments the input gives, then
// written back in place.
//
// Input: a flags byte (bit 0: the file keeps the input's size; else it is cut or padded to the
// boot info file's size), a big-endian 16-bit length A, A bytes of arguments separated by NUL
// bytes (the first is the first argument, the others the game's), and the file's bytes.
//
// What is read is the file's bytes (zeros for a file of another size); the clear keeps the bytes
// before the old block's offset; a packed block decodes back to its arguments, with the bytes
// before it as they were; a block that does not fit leaves the buffer alone; the file written
// holds the buffer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bootinfo/argument_block.h"
#include "bootinfo/boot_info_file.h"
#include "platform/bytes/big_endian.h"
#include "platform/testing/file_contents.h"
#include "platform/tmpfile/temp_file.h"

namespace {

using Buffer = std::vector<std::uint8_t>;
constexpr std::size_t kSize = bootinfo::kBootInfoSize;

void check(bool good) {
    if (!good) std::abort();
}

std::uint32_t word(const Buffer& b, std::size_t at) { return platform::bigendian::load32(b.data() + at); }

// The block at word 8 holds exactly these strings, and everything before it is `before`.
void checkBlock(const Buffer& b, const Buffer& before, const std::vector<std::string>& args) {
    const std::uint32_t block = word(b, bootinfo::kArgumentBlockOffsetWord);
    check(block >= static_cast<std::uint32_t>(bootinfo::kLowestArgumentBlock) && block % 4 == 0 &&
          block + 8 + 4 * args.size() <= kSize);
    check(word(b, block) == args.size());
    std::size_t end = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::uint32_t at = word(b, block + 4 + 4 * i);
        check(at > block && at + args[i].size() < kSize);
        check(std::memcmp(b.data() + at, args[i].data(), args[i].size()) == 0 && b[at + args[i].size()] == 0);
        end = at + args[i].size() + 1;
    }
    check(word(b, block + 4 + 4 * args.size()) == 0);
    check(end == kSize);  // the last string's NUL is the file's last byte
    for (std::size_t i = 0; i < block; ++i) {
        if (i < 8 || i >= 12) check(b[i] == before[i]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One file for every input, rewritten in place: a truncation to nothing before each write
    // would make the file system flush the file at its close, which costs milliseconds.
    static auto file = platform::TempFile::create("boot-info-fuzz-");
    if (!file) std::abort();
    const std::string& path = file->path();
    if (size < 3) return 0;
    const bool rawSize = (data[0] & 1) != 0;
    const std::size_t argumentBytes = std::min<std::size_t>(platform::bigendian::load16(data + 1), size - 3);
    const std::string_view arguments(reinterpret_cast<const char*>(data + 3), argumentBytes);
    std::string content(reinterpret_cast<const char*>(data + 3 + argumentBytes), size - 3 - argumentBytes);
    if (!rawSize) content.resize(kSize, '\0');
    if (::pwrite(file->fd(), content.data(), content.size(), 0) != static_cast<ssize_t>(content.size()) ||
        ::ftruncate(file->fd(), static_cast<off_t>(content.size())) != 0)
        std::abort();

    std::vector<std::string> args;
    for (std::size_t at = 0;;) {
        const std::size_t nul = arguments.find('\0', at);
        args.emplace_back(arguments.substr(at, nul == std::string_view::npos ? std::string_view::npos : nul - at));
        if (nul == std::string_view::npos) break;
        at = nul + 1;
    }

    const bootinfo::BootInfoTarget target = bootinfo::MakeBootInfoTarget(path);
    Buffer buffer(kSize, 0);
    bool inPlace = false;
    check(bootinfo::LoadBootInfo("boot-info-fuzz", target, buffer.data(), inPlace) == bootinfo::kExitDone);
    check(inPlace == (content.size() == kSize));
    check(inPlace ? std::memcmp(buffer.data(), content.data(), kSize) == 0 : Buffer(kSize, 0) == buffer);

    if (inPlace) {
        const Buffer read = buffer;
        bootinfo::ClearArgumentBlock(buffer.data());
        const std::uint32_t old = word(read, bootinfo::kArgumentBlockOffsetWord);
        for (std::size_t i = 0; i < kSize; ++i) {
            check(buffer[i] == (old >= 1 && old < kSize && i >= old ? 0 : read[i]));
        }
    }

    const Buffer cleared = buffer;
    std::vector<const char*> gameArgs;
    for (std::size_t i = 1; i < args.size(); ++i) gameArgs.push_back(args[i].c_str());
    if (bootinfo::PackArgumentBlock(buffer.data(), args[0].c_str(), gameArgs)) {
        checkBlock(buffer, cleared, args);
    } else {
        check(buffer == cleared);
    }

    check(bootinfo::StoreBootInfo(target, buffer.data(), inPlace) == bootinfo::kExitDone);
    const std::string written = kit_test::readFile(path);
    check(written.size() == kSize && std::memcmp(written.data(), buffer.data(), kSize) == 0);
    return 0;
}
