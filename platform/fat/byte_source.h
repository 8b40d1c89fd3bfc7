// Random-access reading of a volume's raw bytes: a block device, an image file, or memory.
#pragma once

#include "platform/base/status.h"
#include "platform/base/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::fat {

// Where a FAT volume's bytes come from. readAt fills exactly `length` bytes or fails.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual Status readAt(uint64_t position, void* buffer, size_t length) = 0;
    // Bytes the source holds (0 when unknown, as for some devices).
    virtual uint64_t size() const = 0;
};

// A file or block device opened read-only; nothing else is asked of it.
class FileByteSource : public ByteSource {
public:
    // Opens the file for reading; the message names the path.
    static Result<std::unique_ptr<FileByteSource>> open(const std::string& path);
    Status readAt(uint64_t position, void* buffer, size_t length) override;
    uint64_t size() const override { return size_; }

private:
    FileByteSource(UniqueFd fd, uint64_t size) : fd_(std::move(fd)), size_(size) {}
    UniqueFd fd_;
    uint64_t size_;
};

// Bytes held in memory (fuzzing, hand-made images in tests).
class MemoryByteSource : public ByteSource {
public:
    explicit MemoryByteSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    MemoryByteSource(const uint8_t* data, size_t size) : bytes_(data, data + size) {}
    Status readAt(uint64_t position, void* buffer, size_t length) override;
    uint64_t size() const override { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace platform::fat
