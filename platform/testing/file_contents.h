// Whole files read and written in one call, byte for byte (no line-end translation).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kit_test {

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
std::vector<std::uint8_t> readBytes(const std::filesystem::path& path);

// Makes the directory and its missing parents, each with mode 0755 whatever the umask (a settings
// hive's directory writable by the group is not trusted, and a machine's umask may give that).
void makeDirectories(const std::filesystem::path& path);

// Replaces the file's content, making missing parent directories (as makeDirectories does) and a
// new file with mode 0644 whatever the umask; throws std::runtime_error when
// the file cannot be written.
void writeFile(const std::filesystem::path& path, std::string_view content);

// A text cut at its line feeds (the line feeds dropped; no empty last line for a closing one).
std::vector<std::string> lines(std::string_view text);

}  // namespace kit_test
