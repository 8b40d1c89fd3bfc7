/*
 * Builds the two process-wide header-field tables on first use, as one function-local static: the
 * defaults, with the section, key, type and default of each field, and a copy of them whose
 * section is "CommandLine" and whose keys are two letters. Each field starts with its current
 * value equal to its default. HeaderBoolText and MaskHeaderNumber give the texts of bool fields
 * and the bits a number field keeps.
 */
#include "Flayd/layout/header_field.h"

namespace vxq {

namespace {

// Each helper sets only the member of its type; the other members keep their zero, false or empty
// defaults.
HeaderValue Number(std::uint32_t n) {
    HeaderValue v;
    v.number = n;
    return v;
}

HeaderValue Flag(bool b) {
    HeaderValue v;
    v.flag = b;
    return v;
}

HeaderValue Text(const char* t) {
    HeaderValue v;
    v.text = t;
    return v;
}

HeaderField MakeField(const char* section, const char* key, HeaderFieldType type, const HeaderValue& value) {
    // Default and current value start out equal, so a fresh table already holds the defaults as
    // its values.
    return HeaderField{section, key, type, value, value};
}

struct Tables {
    HeaderField defaults[HeaderFieldCount];
    // Value-initialized first and then overwritten, entry by entry, in the constructor body.
    HeaderField commandKeys[HeaderFieldCount]{};

    Tables()
        : defaults{
              MakeField("General", "FileRevision", HeaderFieldByte, Number(1)),
              MakeField("General", "DvdRoot", HeaderFieldString, Text("c:\\DVDRoot")),
              MakeField("General", "Placement", HeaderFieldBool, Flag(true)),
              MakeField("General", "UserStart", HeaderFieldLong, Number(0)),
              MakeField("General", "UserAlign", HeaderFieldLong, Number(0x20)),
              MakeField("General", "DvdFillByte", HeaderFieldByte, Number(0)),
              MakeField("DiskID", "GameShort", HeaderFieldString, Text("GAME")),
              MakeField("DiskID", "Company", HeaderFieldString, Text("A4")),
              MakeField("DiskID", "DiskNumber", HeaderFieldByte, Number(1)),
              MakeField("DiskID", "GameVersion", HeaderFieldByte, Number(1)),
              MakeField("DiskID", "Streaming", HeaderFieldBool, Flag(true)),
              MakeField("DiskID", "GameName", HeaderFieldString, Text("Long Game Name")),
              MakeField("BB2", "GameApp", HeaderFieldString, Text("gameapp.bxe")),
              MakeField("BB2", "FstStart", HeaderFieldLong, Number(0x20440)),
              MakeField("BB2", "FstMaxLen", HeaderFieldLong, Number(0x40000)),
              MakeField("BB2", "FstEndAddress", HeaderFieldLong, Number(0x80400000u)),
          } {
        // One key per field, in the order of HeaderFieldIndex: the first key belongs to
        // FieldFileRevision and the last to FieldFstEndAddress.
        static const char* const kCommandKeys[HeaderFieldCount] = {"fr", "dr", "pl", "us", "ua", "df", "gs", "co",
                                                                   "dn", "gv", "st", "gn", "ga", "fs", "fm", "fe"};
        for (int i = 0; i < HeaderFieldCount; ++i) {
            // The copy takes the default and current values the defaults hold at construction;
            // later changes to the defaults table do not reach it.
            commandKeys[i] = defaults[i];
            commandKeys[i].section = "CommandLine";
            commandKeys[i].key = kCommandKeys[i];
        }
    }
};

Tables& TheTables() {
    // Constructed on the first call only; C++ makes that construction thread-safe.
    static Tables tables;
    return tables;
}

}  // namespace

// Returned without const, so callers can change the defaults that every later table built from
// them starts with.
HeaderField* HeaderDefaults() { return TheTables().defaults; }

const HeaderField* HeaderCommandKeys() { return TheTables().commandKeys; }

const char* HeaderBoolText(int field, bool value) {
    if (field == FieldPlacement) return value ? "beg" : "end";
    return value ? "on" : "off";
}

// For example, 0x1FF becomes 0xFF for a byte field and 0x1FF for a short one, and a long field
// keeps all 32 bits.
std::uint32_t MaskHeaderNumber(HeaderFieldType type, std::uint32_t value) {
    switch (type) {
        case HeaderFieldByte: return value & 0xFFu;
        case HeaderFieldShort: return value & 0xFFFFu;
        default: return value;
    }
}

}  // namespace vxq
