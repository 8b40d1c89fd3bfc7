// The load file: a sequence of records, each an 18-byte big-endian LoadBlockHeader
// followed by Length data bytes unless Type is 4.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace flashpush {

inline constexpr uint32_t kTerminationMagic = 0x4C445220;  // "LDR "
inline constexpr uint16_t kTypeHeaderOnly = 4;
inline constexpr size_t kHeaderBytes = 18;

struct LoadBlockHeader {
    uint32_t magic;
    uint32_t DestAddress;
    uint32_t Length;
    uint16_t Type;
    uint16_t DataCRC;
    uint16_t HdrCRC;
};

// Results of reading one record.
inline constexpr int kRecordOk = 0;
inline constexpr int kRecordShortData = -2;  // the data part is not all there (or Length is 0), or a read failed
inline constexpr int kRecordNoMemory = -3;
inline constexpr int kRecordEndOfFile = -4;  // end of the file, also inside a trailing header

// Reads the next record from any kind of stream (the data as it arrives, in bounded pieces). A
// read error is never the end of the file: it gives kRecordShortData.
int read_record(std::FILE* file, LoadBlockHeader* header, std::vector<uint8_t>* data);

// The termination header; HdrCRC is the CRC-16/XMODEM of the 16 bytes before it.
LoadBlockHeader termination_header(bool boot);

// The 16 header bytes before HdrCRC, big-endian.
void header_bytes(const LoadBlockHeader& header, uint8_t out[16]);

}  // namespace flashpush
