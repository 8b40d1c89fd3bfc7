#include "platform/module/elf_sections.h"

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
    explicit File(int fd) : fd_(fd) {}
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    std::uint64_t size = 0;

    // Reads exactly `length` bytes at `offset` when they lie inside the file.
    bool read(std::uint64_t offset, void* buffer, std::size_t length) const {
        if (offset > size || length > size - offset) return false;
        auto* p = static_cast<unsigned char*>(buffer);
        std::size_t done = 0;
        while (done < length) {
            const ssize_t n = ::pread(fd_, p + done, length - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    int fd_;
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
SectionResult find(const File& file, const std::string& wanted, std::vector<unsigned char>& out) {
    Ehdr header;
    if (!file.read(0, &header, sizeof header)) return SectionResult::NotElf;
    if (header.e_shoff == 0) return SectionResult::NoSection;
    if (header.e_shoff > file.size) return SectionResult::NotElf;
    if (header.e_shentsize != sizeof(Shdr)) return SectionResult::NotElf;

    auto readSectionHeader = [&](std::uint64_t index, Section& s) {
        if (index > (file.size / sizeof(Shdr))) return false;
        Shdr raw;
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
    if (count == 0 || stringIndex == SHN_XINDEX) {
        Section first;
        if (!readSectionHeader(0, first)) return SectionResult::NotElf;
        if (count == 0) count = first.size;
        if (stringIndex == SHN_XINDEX) stringIndex = first.link;
    }
    if (count == 0) return SectionResult::NoSection;
    if (count > file.size / sizeof(Shdr) || stringIndex >= count) return SectionResult::NotElf;

    Section names;
    if (!readSectionHeader(stringIndex, names) || names.type != SHT_STRTAB || names.size > kMaxSectionBytes) {
        return SectionResult::NotElf;
    }
    std::vector<char> table(static_cast<std::size_t>(names.size));
    if (!table.empty() && !file.read(names.offset, table.data(), table.size())) {
        return SectionResult::NotElf;
    }

    for (std::uint64_t i = 1; i < count; ++i) {
        Section s;
        if (!readSectionHeader(i, s)) return SectionResult::NotElf;
        if (s.name >= table.size()) continue;
        const std::size_t room = table.size() - s.name;
        const std::size_t length = strnlen(table.data() + s.name, room);
        if (length == room) continue;  // unterminated name
        if (wanted.size() != length || std::memcmp(table.data() + s.name, wanted.data(), length) != 0) {
            continue;
        }
        if (s.type == SHT_NOBITS) {
            out.clear();
            return SectionResult::Found;
        }
        if (s.size > kMaxSectionBytes) return SectionResult::NotElf;
        out.resize(static_cast<std::size_t>(s.size));
        if (!out.empty() && !file.read(s.offset, out.data(), out.size())) {
            out.clear();
            return SectionResult::NotElf;
        }
        return SectionResult::Found;
    }
    return SectionResult::NoSection;
}

}  // namespace

SectionResult readSection(const std::string& path, const std::string& name, std::vector<unsigned char>& out) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? SectionResult::Missing : SectionResult::Unreadable;
    File file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return SectionResult::Unreadable;
    if (!S_ISREG(st.st_mode)) return SectionResult::NotElf;
    file.size = static_cast<std::uint64_t>(st.st_size);

    unsigned char ident[EI_NIDENT];
    if (!file.read(0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0) {
        return SectionResult::NotElf;
    }
    // Records are stored in host byte order, so only files of this host's byte order are read.
    const unsigned char hostData =
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        ELFDATA2LSB;
#else
        ELFDATA2MSB;
#endif
    if (ident[EI_DATA] != hostData) return SectionResult::NotElf;
    if (ident[EI_CLASS] == ELFCLASS64) return find<Elf64_Ehdr, Elf64_Shdr>(file, name, out);
    if (ident[EI_CLASS] == ELFCLASS32) return find<Elf32_Ehdr, Elf32_Shdr>(file, name, out);
    return SectionResult::NotElf;
}

}  // namespace platform::elf
