/*
 * Reads one text after its four-byte header: the header is loaded as a big-endian length and
 * checked against the limit before anything is allocated. Then that many bytes are received into a
 * zero-filled buffer and printed. A false return makes the caller drop the connection; each error
 * path writes one line to the error stream and flushes it.
 */
#include "target-servers/text_sink.h"

#include "platform/bytes/big_endian.h"

#include <cstdlib>

namespace target_servers {

bool TextSinkHandler::handle(const uint8_t* header, const platform::net::Socket& connection) {
    const uint32_t length = platform::bigendian::load32(header);
    if (length > length_limit_) {
        std::fprintf(streams_.err, "Text of %lu bytes exceeds the limit of %lu bytes; dropping connection\n",
                     static_cast<unsigned long>(length), static_cast<unsigned long>(length_limit_));
        std::fflush(streams_.err);
        return false;
    }
    // One byte more than the text, all zero, so that the text always ends.
    char* text = static_cast<char*>(std::calloc(size_t{length} + 1, 1));
    if (text == nullptr) {
        std::fprintf(streams_.err, "Aborting because text buffer could not be allocated\n");
        std::fflush(streams_.err);
        return false;
    }
    bool ok = receive_exactly(connection, text, length) == length;
    if (ok) {
        // %s stops at the first zero byte, so bytes after an embedded zero are received but not
        // printed; an empty text prints nothing and still returns true.
        std::fprintf(streams_.out, "%s", text);
        std::fflush(streams_.out);
    } else {
        std::fprintf(streams_.err, "Failed to read data from socket\n");
        std::fflush(streams_.err);
    }
    std::free(text);
    return ok;
}

}  // namespace target_servers
