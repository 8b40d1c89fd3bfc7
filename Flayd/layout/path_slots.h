#pragma once

// An index of paths to numbers in one flat table (open addressing, linear probing): no allocation
// per path, so that a list of 100,000 entries is indexed and searched in linear time. The paths
// put in are zero-terminated texts that the caller keeps alive and unchanged while they are in the
// index. Paths compare byte for byte, or without regard to ASCII case; both hash with the kit's
// case-ignoring hash.

#include "platform/text/ascii.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vxq {

template <bool IgnoreCase>
class PathSlots {
public:
    // Empties the index and makes room for count paths without growing.
    void Reset(std::size_t count = 0) {
        std::size_t size = 16;
        while (size < 2 * count) size *= 2;
        slots_.assign(size, Slot{});
        used_ = 0;
    }

    // Empties the index and gives its memory back.
    void Clear() {
        std::vector<Slot>().swap(slots_);
        used_ = 0;
    }

    // The number held for path; path goes in with value unless an equal path is there. inserted
    // tells which.
    int& Emplace(const char* path, int value, bool* inserted = nullptr) {
        return EmplaceHashed(path, Hash(path), value, inserted);
    }

    // The same with the path's Hash computed before.
    int& EmplaceHashed(const char* path, std::uint32_t hash, int value, bool* inserted = nullptr) {
        if (2 * (used_ + 1) > slots_.size()) Grow();
        const std::string_view text(path);
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = hash & mask;
        for (; slots_[i].text != nullptr; i = (i + 1) & mask) {
            if (Matches(slots_[i], text, hash)) {
                if (inserted) *inserted = false;
                return slots_[i].value;
            }
        }
        slots_[i] = Slot{path, hash, value};
        ++used_;
        if (inserted) *inserted = true;
        return slots_[i].value;
    }

    // The number held for path, or null.
    const int* Find(std::string_view path) const {
        if (slots_.empty()) return nullptr;
        const std::uint32_t hash = Hash(path);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask; slots_[i].text != nullptr; i = (i + 1) & mask) {
            if (Matches(slots_[i], path, hash)) return &slots_[i].value;
        }
        return nullptr;
    }

    // Asks the processor for the slot where a path of this Hash is looked for first: a loop over
    // many paths whose hashes are known asks a few paths ahead, and finds the slot in the cache.
    void Prefetch(std::uint32_t hash) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
    }

    // The kit's case-ignoring hash, cut to the 32 bits a slot keeps.
    static std::uint32_t Hash(std::string_view path) {
        return static_cast<std::uint32_t>(platform::ascii::HashIgnoringCase{}(path));
    }

private:
    struct Slot {
        const char* text = nullptr;  // zero-terminated; null: a free slot
        std::uint32_t hash = 0;
        int value = 0;
    };

    static bool Matches(const Slot& slot, std::string_view path, std::uint32_t hash) {
        if (slot.hash != hash) return false;
        // The held text matches when its first path.size() bytes do and it ends there.
        for (std::size_t i = 0; i < path.size(); ++i) {
            const char held = slot.text[i];
            if (held == '\0') return false;
            if constexpr (IgnoreCase) {
                if (platform::ascii::toLower(held) != platform::ascii::toLower(path[i])) return false;
            } else {
                if (held != path[i]) return false;
            }
        }
        return slot.text[path.size()] == '\0';
    }

    void Grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.text == nullptr) continue;
            std::size_t i = slot.hash & mask;
            while (slots_[i].text != nullptr) i = (i + 1) & mask;
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

}  // namespace vxq
