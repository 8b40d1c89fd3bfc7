/*
 * Turns each file message from the console into a file beneath the handler's root directory.
 * handle decodes the 40-byte header: a 32-byte name field, then a big-endian length and a
 * big-endian append flag. It passes the name through name_from_field and map_peer_file_name, opens
 * it through the ConfinedDir, and copies exactly length bytes from the connection in
 * working-buffer chunks. Any refusal or failure prints to the error stream and returns false, and
 * serve_connection then drops the connection. Success prints one summary line with the file's
 * modification time, length, append flag and name.
 */
#include "target-servers/file_sink.h"

#include "platform/bytes/big_endian.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace target_servers {

namespace confine = platform::confine;

std::optional<std::string> map_peer_file_name(const std::string& name) {
    std::string path = name;
    // Backslashes become slashes before any check, so the root-relative and drive tests below see
    // '\' and '/' forms alike.
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    // Root-relative ("\x", "/x") and network ("\\srv\x") forms.
    if (!path.empty() && path[0] == '/') {
        return std::nullopt;
    }
    // A drive prefix names the host's drive, which here is the root: "c:\x" and "c:x" are x.
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
        path.erase(0, 2);
        if (!path.empty() && path[0] == '/') {
            path.erase(0, 1);
        }
        if (!path.empty() && path[0] == '/') {
            return std::nullopt;
        }
    }
    // Whatever is left goes to nameIsConfinable, including the empty name that "c:" or "c:\"
    // leaves; the tests expect it to refuse "..", control characters and the empty name.
    if (!confine::nameIsConfinable(path)) {
        return std::nullopt;
    }
    return path;
}

std::string name_from_field(const uint8_t* field) {
    // memchr looks only inside the 32-byte field, so a name that fills it has no terminator and is
    // still read within bounds; a zero at index 5 gives a five-byte name.
    const void* zero = std::memchr(field, 0, kFileNameField);
    size_t length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - field) : kFileNameField;
    return std::string(reinterpret_cast<const char*>(field), length);
}

bool FileSinkHandler::handle(const uint8_t* header, const platform::net::Socket& connection) {
    const std::string name = name_from_field(header);
    // The length and the append flag follow the name field as big-endian 32-bit words at offsets
    // 32 and 36; any nonzero append value, such as 7, selects Append.
    const uint32_t length = platform::bigendian::load32(header + kFileNameField);
    const uint32_t append = platform::bigendian::load32(header + kFileNameField + 4);

    std::optional<std::string> path = map_peer_file_name(name);
    std::FILE* file = nullptr;
    // A refused name leaves file null, so it takes the same path as a failed open.
    if (path) {
        file = root_
                   .openForWrite(*path, append ? confine::ConfinedDir::WriteMode::Append
                                               : confine::ConfinedDir::WriteMode::Replace)
                   .valueOr(nullptr);
    }
    if (file == nullptr) {
        std::fprintf(streams_.err, "Failed to open file %s - data going to bit bucket\n", name.c_str());
        std::fflush(streams_.err);
        // False drops the connection, so this message's data, still unread on the socket, are
        // never scanned as further messages.
        return false;
    }

    char* buffer = static_cast<char*>(std::malloc(kFileWorkingBuffer));
    if (buffer == nullptr) {
        std::fprintf(streams_.err, "Aborting because working buffer could not be allocated\n");
        std::fflush(streams_.err);
        std::fclose(file);
        return false;
    }
    bool ok = true;
    for (uint32_t remaining = length; remaining > 0;) {
        // Example: 300000 bytes arrive as chunks of 131072, 131072 and 37856.
        size_t chunk = remaining < kFileWorkingBuffer ? remaining : kFileWorkingBuffer;
        // A short read ends the copy, but chunks already written stay in the file: 150000 bytes of
        // an announced 200000 leave exactly 131072.
        if (receive_exactly(connection, buffer, chunk) != chunk) {
            std::fprintf(streams_.err, "Failed to read data from socket\n");
            ok = false;
            break;
        }
        if (std::fwrite(buffer, 1, chunk, file) != chunk) {
            std::fprintf(streams_.err, "Failed to write file %s\n", name.c_str());
            ok = false;
            break;
        }
        remaining -= static_cast<uint32_t>(chunk);
    }
    std::free(buffer);

    std::time_t mtime = 0;
    bool have_time = false;
    if (ok) {
        // Flushing first puts buffered data into the file before its time is read, and it surfaces
        // write errors that fwrite did not report.
        if (std::fflush(file) != 0) {
            std::fprintf(streams_.err, "Failed to write file %s\n", name.c_str());
            ok = false;
        } else {
            const platform::Result<std::time_t> modified = confine::modificationTime(file);
            have_time = modified.ok();
            mtime = modified.valueOr(0);
        }
    }
    // The file is closed on every path; a close failure is reported only when nothing was reported
    // before, so each failed message prints one line.
    if (std::fclose(file) != 0 && ok) {
        std::fprintf(streams_.err, "Failed to write file %s\n", name.c_str());
        ok = false;
    }
    if (!ok) {
        std::fflush(streams_.err);
        return false;
    }
    // A missing time is reported but does not fail the message: the summary still prints, with the
    // time taken from mtime 0.
    if (!have_time) {
        std::fprintf(streams_.err, "Failed to stat file %s\n", name.c_str());
        std::fflush(streams_.err);
    }
    // ctime's form without its line end: "Wed Jun 30 21:49:08 1993".
    char text[32];
    // ctime_r writes 26 bytes, counting its newline and terminator, so the 32-byte buffer holds
    // them and 24 keeps the date alone; if it fails, the time column is empty.
    const std::string when = ::ctime_r(&mtime, text) != nullptr ? std::string(text, 24) : std::string();
    // "%8.lx" has precision zero, so the length is right-aligned hex in eight columns: 300000
    // prints as "   493e0" and 0 prints no digit at all. The flag prints 1 for any nonzero append.
    std::fprintf(streams_.out, "%s, %8.lx, %d, %s\n", when.c_str(), static_cast<unsigned long>(length), append ? 1 : 0,
                 name.c_str());
    std::fflush(streams_.out);
    // True keeps the connection open, so serve_connection goes on to read the next magic.
    return true;
}

}  // namespace target_servers
