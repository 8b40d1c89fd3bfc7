// Test support: FAT images made with mkfs.fat, filled with mmd/mcopy and read back with mshowfat,
// so that the reader is checked against the tools that wrote the images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/testing/scratch_dir.h"

namespace fat_test {

// Runs a program by argument vector (no shell) and returns its exit status (-1 when it could not
// run); standard output and error are collected in *output when it is given.
int Run(const std::vector<std::string>& argv, std::string* output = nullptr);

// mkfs.fat -C of `sizeKiB` KiB with the given FAT size (12, 16 or 32) and extra options.
void MakeImage(const std::string& image, int fatBits, uint64_t sizeKiB, const std::vector<std::string>& extra = {});
// mmd -i image ::/dir
void MakeDir(const std::string& image, const std::string& dir);
// mcopy -i image hostFile ::/target
void CopyIn(const std::string& image, const std::string& hostFile, const std::string& target);
// The clusters mshowfat gives for ::/path, in order; empty for an empty file or a missing one.
std::vector<uint32_t> ShowFat(const std::string& image, const std::string& path);
// The first of them, or 0.
uint32_t FirstCluster(const std::string& image, const std::string& path);

}  // namespace fat_test
