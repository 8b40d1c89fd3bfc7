// Filesink's message handler: writes each file the console sends beneath one root directory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/confine/confined_dir.h"
#include "target-servers/target_server.h"

namespace target_servers {

inline constexpr uint16_t kFileSinkPort = 2109;
inline constexpr size_t kFileNameField = 32;
inline constexpr size_t kFileWorkingBuffer = 131072;

// Maps a file name from the console to a path beneath the root: '\' becomes '/' and a
// drive prefix is dropped ("c:\logs\f.bin" -> "logs/f.bin", "c:f" -> "f"). Names that
// would leave the root or are not plain names are refused (nullopt): "..", root-relative
// and network forms ("\x", "/x", "\\srv\x"), control characters, an empty name.
std::optional<std::string> map_peer_file_name(const std::string& name);

// The name field of a file message: up to its first zero byte, or all 32 bytes.
std::string name_from_field(const uint8_t* field);

class FileSinkHandler : public MessageHandler {
public:
    FileSinkHandler(const platform::confine::ConfinedDir& root, const ServerStreams& streams)
        : root_(root), streams_(streams) {}

    size_t header_size() const override { return kFileNameField + 8; }
    bool handle(const uint8_t* header, const platform::net::Socket& connection) override;

private:
    const platform::confine::ConfinedDir& root_;
    ServerStreams streams_;
};

}  // namespace target_servers
