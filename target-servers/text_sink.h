// Textsink's message handler: prints the texts the console sends.
#pragma once

#include <cstddef>

#include "target-servers/target_server.h"

namespace target_servers {

inline constexpr uint16_t kTextSinkPort = 2108;
// A longer text from the peer drops the connection instead of being allocated.
inline constexpr uint32_t kTextLengthLimit = 64u * 1024 * 1024;

class TextSinkHandler : public MessageHandler {
public:
    TextSinkHandler(const ServerStreams& streams, uint32_t length_limit = kTextLengthLimit)
        : streams_(streams), length_limit_(length_limit) {}

    size_t header_size() const override { return 4; }
    bool handle(const uint8_t* header, const platform::net::Socket& connection) override;

private:
    ServerStreams streams_;
    uint32_t length_limit_;
};

}  // namespace target_servers
