#include "flashload/load_file.h"

#include <algorithm>
#include <new>

#include "flashload/cm_crc16.h"
#include "platform/base/read_file.h"
#include "platform/bytes/big_endian.h"

namespace flashpush {

namespace {

// Data is read in pieces of this size, and memory taken only for bytes that arrived: a Length
// read from the file never allocates more than the file holds, whatever kind of file it is.
constexpr size_t kPieceBytes = 64 * 1024;

enum class Fill { Whole, End, Error };

// Reads exactly `size` bytes; End when the file ends first, Error when a read fails. A read
// comes back short only at the end of the file (a failing one is an error).
Fill fill(std::FILE* file, uint8_t* data, size_t size) {
    const platform::Result<size_t> got = platform::readSome(file, data, size);
    if (!got) {
        return Fill::Error;
    }
    return *got < size ? Fill::End : Fill::Whole;
}

}  // namespace

int read_record(std::FILE* file, LoadBlockHeader* header, std::vector<uint8_t>* data) {
    data->clear();
    uint8_t bytes[kHeaderBytes];
    switch (fill(file, bytes, sizeof bytes)) {
        case Fill::Whole: break;
        case Fill::End: return kRecordEndOfFile;
        case Fill::Error: return kRecordShortData;
    }
    header->magic = platform::bigendian::load32(bytes);
    header->DestAddress = platform::bigendian::load32(bytes + 4);
    header->Length = platform::bigendian::load32(bytes + 8);
    header->Type = platform::bigendian::load16(bytes + 12);
    header->DataCRC = platform::bigendian::load16(bytes + 14);
    header->HdrCRC = platform::bigendian::load16(bytes + 16);
    if (header->Type == kTypeHeaderOnly) {
        return kRecordOk;
    }
    // A data record of length 0 reads as one item of 0 bytes, which is no item.
    if (header->Length == 0) {
        return kRecordShortData;
    }
    for (size_t done = 0; done < header->Length;) {
        const size_t piece = std::min<size_t>(header->Length - done, kPieceBytes);
        try {
            data->resize(done + piece);
        } catch (const std::bad_alloc&) {
            data->clear();
            return kRecordNoMemory;
        }
        if (fill(file, data->data() + done, piece) != Fill::Whole) {
            data->clear();
            return kRecordShortData;
        }
        done += piece;
    }
    return kRecordOk;
}

void header_bytes(const LoadBlockHeader& h, uint8_t out[16]) {
    platform::bigendian::store32(out, h.magic);
    platform::bigendian::store32(out + 4, h.DestAddress);
    platform::bigendian::store32(out + 8, h.Length);
    platform::bigendian::store16(out + 12, h.Type);
    platform::bigendian::store16(out + 14, h.DataCRC);
}

LoadBlockHeader termination_header(bool boot) {
    LoadBlockHeader h{kTerminationMagic, 0xFFFFFFFFu, boot ? 0xFFFFFFFFu : 0u, 0, 0, 0};
    uint8_t bytes[16];
    header_bytes(h, bytes);
    h.HdrCRC = crc16(bytes, sizeof bytes, 0);
    return h;
}

}  // namespace flashpush
