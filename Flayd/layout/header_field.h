#pragma once

// The table of the 16 header values of a layout description: section, key, type and default of
// each, in the order of the accessor slots and of the lines of the layout file. The library keeps
// two process-wide tables: the defaults (which StoreAsDefaults may replace) and the command keys of
// the "CommandLine" section of command files.

#include <cstdint>
#include <string>

namespace vxq {

enum HeaderFieldType : int {
    HeaderFieldByte = 0,  // 8-bit number
    HeaderFieldBool = 1,
    HeaderFieldShort = 2,  // 16-bit number (no field has it; readers mask to 16 bits)
    HeaderFieldLong = 3,   // 32-bit number
    HeaderFieldString = 4,
};

// Index of each field in the table.
enum HeaderFieldIndex : int {
    FieldFileRevision = 0,
    FieldDvdRoot,
    FieldPlacement,
    FieldUserStart,
    FieldUserAlign,
    FieldDvdFillByte,
    FieldGameShort,
    FieldCompany,
    FieldDiskNumber,
    FieldGameVersion,
    FieldStreaming,
    FieldGameName,
    FieldGameApp,
    FieldFstStart,
    FieldFstMaxLen,
    FieldFstEndAddress,
    HeaderFieldCount
};

// A field's value: the member of its type (number for the three number types); a table owns its
// texts.
struct HeaderValue {
    std::uint32_t number = 0;
    bool flag = false;
    std::string text;
};

struct HeaderField {
    const char* section = nullptr;
    const char* key = nullptr;
    HeaderFieldType type = HeaderFieldByte;
    HeaderValue defaultValue;
    HeaderValue currentValue;
};

// The process-wide defaults table (HeaderFieldCount entries).
HeaderField* HeaderDefaults();
// The process-wide command-key table: section "CommandLine", the two-letter key of each field.
const HeaderField* HeaderCommandKeys();

// The texts a bool field is written and read as: "beg"/"end" for Placement, "on"/"off" otherwise.
const char* HeaderBoolText(int field, bool value);

// The value a number field keeps of an argument: the low 8 bits of an 8-bit field, the low 16 bits
// of a 16-bit one, all 32 bits otherwise.
std::uint32_t MaskHeaderNumber(HeaderFieldType type, std::uint32_t value);

}  // namespace vxq
