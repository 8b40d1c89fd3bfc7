/*
 * Finds a named section in an ELF file and returns its bytes. readSection opens the file, rejects
 * anything but a regular file, checks the magic and that the byte order matches the host, then
 * picks the 32- or 64-bit record layout for find. find reads the file header, works out the
 * section count and the name-table index, loads the name table and scans the section headers for
 * an exact name match. Every read goes through File, which refuses ranges outside the file size
 * recorded after fstat.
 */
#include "platform/module/elf_sections.h"

#include "platform/base/eintr.h"
#include "platform/base/unique_fd.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform::elf {

namespace {

class File {
public:
    explicit File(UniqueFd fd) : fd_(std::move(fd)) {}

    // Must be set before any read. While it is 0, only a zero-length read at offset 0 succeeds.
    std::uint64_t size = 0;

    // Reads exactly `length` bytes at `offset` when they lie inside the file.
    bool read(std::uint64_t offset, void* buffer, std::size_t length) const {
        // Testing offset first keeps size - offset from wrapping. For example, with size 100,
        // offset 90 and length 20, the test 20 > 10 rejects the read.
        if (offset > size || length > size - offset) return false;
        auto* p = static_cast<unsigned char*>(buffer);
        std::size_t done = 0;
        while (done < length) {
            const ssize_t n = retryOnEintr(
                [&] { return ::pread(fd_.get(), p + done, length - done, static_cast<off_t>(offset + done)); });
            // A zero return means the file ended early, for instance because it shrank. Failing
            // here stops the loop from spinning forever.
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    UniqueFd fd_;
};

// Section header fields the reader needs, the same for both classes.
struct Section {
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t link = 0;
};

template <typename Ehdr, typename Shdr>
StatusCode find(const File& file, const std::string& wanted, std::vector<unsigned char>& out) {
    Ehdr header{};
    if (!file.read(0, &header, sizeof header)) return StatusCode::Malformed;
    if (header.e_shoff == 0) return StatusCode::NoSection;
    if (header.e_shoff > file.size) return StatusCode::Malformed;
    if (header.e_shentsize != sizeof(Shdr)) return StatusCode::Malformed;

    auto readSectionHeader = [&](std::uint64_t index, Section& s) {
        // Bounding the index keeps index * sizeof(Shdr) from overflowing. file.read still checks
        // the full range.
        if (index > (file.size / sizeof(Shdr))) return false;
        Shdr raw{};
        if (!file.read(header.e_shoff + index * sizeof(Shdr), &raw, sizeof raw)) return false;
        s.name = raw.sh_name;
        s.type = raw.sh_type;
        s.offset = raw.sh_offset;
        s.size = raw.sh_size;
        s.link = raw.sh_link;
        return true;
    };

    std::uint64_t count = header.e_shnum;
    std::uint64_t stringIndex = header.e_shstrndx;
    // Under ELF extended numbering, a zero e_shnum or an e_shstrndx of SHN_XINDEX means the real
    // value is in section 0's sh_size or sh_link.
    if (count == 0 || stringIndex == SHN_XINDEX) {
        Section first;
        if (!readSectionHeader(0, first)) return StatusCode::Malformed;
        if (count == 0) count = first.size;
        if (stringIndex == SHN_XINDEX) stringIndex = first.link;
    }
    if (count == 0) return StatusCode::NoSection;
    // The count is capped by how many headers could fit in the file, so the scan below stays
    // bounded.
    if (count > file.size / sizeof(Shdr) || stringIndex >= count) return StatusCode::Malformed;

    Section names;
    if (!readSectionHeader(stringIndex, names) || names.type != SHT_STRTAB || names.size > kMaxSectionBytes) {
        return StatusCode::Malformed;
    }
    // names.size is capped at kMaxSectionBytes above, before this allocation.
    std::vector<char> table(static_cast<std::size_t>(names.size));
    if (!table.empty() && !file.read(names.offset, table.data(), table.size())) {
        return StatusCode::Malformed;
    }

    // Index 0 is the reserved null section, so the scan starts at 1.
    for (std::uint64_t i = 1; i < count; ++i) {
        Section s;
        if (!readSectionHeader(i, s)) return StatusCode::Malformed;
        if (s.name >= table.size()) continue;
        const std::size_t room = table.size() - s.name;
        // strnlen stops at the end of the table, so a name without a terminating zero is never
        // read past it.
        const std::size_t length = strnlen(table.data() + s.name, room);
        if (length == room) continue;  // unterminated name
        if (wanted.size() != length || std::memcmp(table.data() + s.name, wanted.data(), length) != 0) {
            continue;
        }
        // A SHT_NOBITS section takes no bytes in the file, so it is found with empty contents.
        if (s.type == SHT_NOBITS) {
            out.clear();
            return StatusCode::Ok;
        }
        if (s.size > kMaxSectionBytes) return StatusCode::Malformed;
        out.resize(static_cast<std::size_t>(s.size));
        if (!out.empty() && !file.read(s.offset, out.data(), out.size())) {
            out.clear();
            return StatusCode::Malformed;
        }
        return StatusCode::Ok;
    }
    return StatusCode::NoSection;
}

}  // namespace

Result<std::vector<unsigned char>> readSection(const std::string& path, const std::string& name) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        const int error = errno;
        return Status(error == ENOENT || error == ENOTDIR ? StatusCode::NotFound : StatusCode::Failed, error);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Status::failed(errno);
    // Directories, pipes and devices are reported as Malformed rather than read.
    if (!S_ISREG(st.st_mode)) return Status(StatusCode::Malformed);
    File file(std::move(fd));
    file.size = static_cast<std::uint64_t>(st.st_size);

    unsigned char ident[EI_NIDENT];
    if (!file.read(0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0) {
        return Status(StatusCode::Malformed);
    }
    // Records are stored in host byte order, so only files of this host's byte order are read.
    const unsigned char hostData =
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        ELFDATA2LSB;
#else
        ELFDATA2MSB;
#endif
    if (ident[EI_DATA] != hostData) return Status(StatusCode::Malformed);
    std::vector<unsigned char> out;
    StatusCode found = StatusCode::Malformed;
    // Any class other than these two leaves found as Malformed.
    if (ident[EI_CLASS] == ELFCLASS64) found = find<Elf64_Ehdr, Elf64_Shdr>(file, name, out);
    if (ident[EI_CLASS] == ELFCLASS32) found = find<Elf32_Ehdr, Elf32_Shdr>(file, name, out);
    if (found != StatusCode::Ok) return Status(found);
    return out;
}

}  // namespace platform::elf
