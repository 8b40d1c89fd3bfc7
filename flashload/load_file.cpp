#include "flashload/load_file.h"

#include <new>

#include "flashload/cm_crc16.h"
#include "platform/bytes/big_endian.h"

namespace flashpush {

namespace {

bool read_be(std::FILE* file, int bytes, uint32_t* value) {
    uint8_t field[4];
    for (int i = 0; i < bytes; ++i) {
        int c = std::fgetc(file);
        if (c == EOF) {
            return false;
        }
        field[i] = static_cast<uint8_t>(c);
    }
    *value = platform::bigendian::load(field, static_cast<size_t>(bytes));
    return true;
}

}  // namespace

int read_record(std::FILE* file, LoadBlockHeader* header, std::vector<uint8_t>* data) {
    data->clear();
    uint32_t v[6];
    const int widths[6] = {4, 4, 4, 2, 2, 2};
    for (int i = 0; i < 6; ++i) {
        if (!read_be(file, widths[i], &v[i])) {
            return kRecordEndOfFile;
        }
    }
    header->magic = v[0];
    header->DestAddress = v[1];
    header->Length = v[2];
    header->Type = static_cast<uint16_t>(v[3]);
    header->DataCRC = static_cast<uint16_t>(v[4]);
    header->HdrCRC = static_cast<uint16_t>(v[5]);
    if (header->Type == kTypeHeaderOnly) {
        return kRecordOk;
    }
    // A data record of length 0 reads as one item of 0 bytes, which is no item.
    if (header->Length == 0) {
        return kRecordShortData;
    }
    // The length comes from the file: never allocate more than the file still holds.
    long here = std::ftell(file);
    if (here >= 0 && std::fseek(file, 0, SEEK_END) == 0) {
        long end = std::ftell(file);
        std::fseek(file, here, SEEK_SET);
        if (end >= here && static_cast<unsigned long>(end - here) < header->Length) {
            return kRecordShortData;
        }
    }
    try {
        data->resize(header->Length);
    } catch (const std::bad_alloc&) {
        return kRecordNoMemory;
    }
    if (std::fread(data->data(), header->Length, 1, file) != 1) {
        data->clear();
        return kRecordShortData;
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
