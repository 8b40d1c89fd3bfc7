// Test support for the image builder: a scratch settings store, a drive table entry and the
// companion-tools apploader value, all in a temporary directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fat/tests/fat_image_tools.h"
#include "platform/testing/file_contents.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/scratch_settings.h"

namespace imagebuild_test {

// Moves the settings hives into a scratch directory for the test's lifetime.
class ScratchSettings {
public:
    const kit_test::ScratchDir& Scratch() const { return scratch_; }
    // Maps the drive letter to a directory and, optionally, a raw FAT image.
    void MapDrive(char letter, const std::string& mountPoint, const std::string& rawSource = "");
    // Writes a companion-tools value (maker's or console maker's apploader path or date).
    void SetToolsValue(const std::string& name, const std::string& value);

private:
    kit_test::ScratchDir scratch_{"imagebuild"};
    kit_test::ScratchSettings settings_{scratch_.file("registry")};
};

uint32_t Be32(const std::vector<uint8_t>& bytes, size_t at);

}  // namespace imagebuild_test
