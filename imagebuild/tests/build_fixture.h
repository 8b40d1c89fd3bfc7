// Test support for the image builder: a scratch settings store, a drive table entry and the
// companion-tools apploader value, all in a temporary directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fat/tests/fat_image_tools.h"

namespace imagebuild_test {

// Moves the settings hives into a scratch directory for the test's lifetime.
class ScratchSettings {
public:
    ScratchSettings();
    ~ScratchSettings();
    const fat_test::ScratchDir& Scratch() const { return scratch_; }
    // Maps the drive letter to a directory and, optionally, a raw FAT image.
    void MapDrive(char letter, const std::string& mountPoint, const std::string& rawSource = "");
    // Writes a companion-tools value (maker's or console maker's apploader path or date).
    void SetToolsValue(const std::string& name, const std::string& value);

private:
    fat_test::ScratchDir scratch_;
};

// Reads a whole file; empty when it cannot be read.
std::vector<uint8_t> ReadBytes(const std::string& path);
std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
uint32_t Be32(const std::vector<uint8_t>& bytes, size_t at);

}  // namespace imagebuild_test
