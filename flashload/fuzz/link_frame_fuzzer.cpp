// Fuzz target: a byte stream from the serial line cut into frames as the link's receiver does:
// a header that decodes, its payload, and a check value that matches make a frame, anything else
// costs one byte. The first byte chooses the line's kind (the check is a CRC on a COM line, a sum
// on the others). Every accepted frame, built again from its decoded fields, gives its own bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "flashload/cm_s.h"
#include "flashload/cm_sprot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace flashpush;
    if (size == 0) return 0;
    const std::uint16_t kind = (data[0] & 1) ? CM_KIND_COM : CM_KIND_TCP;
    std::size_t at = 1;
    while (size - at >= SP_HEADER_SIZE) {
        const std::uint8_t* frame = data + at;
        SpHeader header{};
        if (!sp_parse_header(frame, &header) || header.length > size - at - SP_HEADER_SIZE) {
            ++at;
            continue;
        }
        const std::uint8_t* payload = header.length > 0 ? frame + SP_HEADER_SIZE : nullptr;
        if (sp_check_value(frame, payload, header.length, kind) != header.check) {
            ++at;
            continue;
        }
        std::uint8_t rebuilt[SP_HEADER_SIZE];
        sp_build_header(rebuilt, header.type, header.channel, header.sequence, header.ack, payload, header.length,
                        kind);
        if (std::memcmp(rebuilt, frame, SP_HEADER_SIZE) != 0) std::abort();
        SpHeader again{};
        if (!sp_parse_header(rebuilt, &again) || std::memcmp(&again, &header, sizeof header) != 0) std::abort();
        at += SP_HEADER_SIZE + header.length;
    }
    return 0;
}
