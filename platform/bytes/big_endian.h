// Big-endian (most significant byte first) words in byte buffers, the order of the kit's disc
// files, boot files, load files and wire protocols.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::bigendian {

// The `count` bytes at `p` (0 to 4) as one number.
constexpr std::uint32_t load(const std::uint8_t* p, std::size_t count) noexcept {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value = (value << 8) | p[i];
    return value;
}

constexpr std::uint16_t load16(const std::uint8_t* p) noexcept { return static_cast<std::uint16_t>(load(p, 2)); }
constexpr std::uint32_t load32(const std::uint8_t* p) noexcept { return load(p, 4); }

// The low `count` bytes of `value` (0 to 4) into the `count` bytes at `p`.
constexpr void store(std::uint8_t* p, std::uint32_t value, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * (count - 1 - i)));
}

constexpr void store16(std::uint8_t* p, std::uint16_t value) noexcept { store(p, value, 2); }
constexpr void store32(std::uint8_t* p, std::uint32_t value) noexcept { store(p, value, 4); }

// Appends the four bytes of `value` to a byte container (std::string, std::vector<std::uint8_t>)
// in one insertion: an append where the container has one (the general insertion is several times
// its cost for a text).
template <class Bytes>
void append32(Bytes& out, std::uint32_t value) {
    std::uint8_t bytes[4];
    store32(bytes, value);
    if constexpr (requires { out.append(reinterpret_cast<const char*>(bytes), std::size_t{4}); }) {
        out.append(reinterpret_cast<const char*>(bytes), 4);
    } else {
        out.insert(out.end(), bytes, bytes + 4);
    }
}

}  // namespace platform::bigendian
