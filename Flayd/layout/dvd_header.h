#pragma once

// DvdHeader: the header part of a layout description. Its own table of the 16 header values,
// copied from the process-wide defaults (with the DVD root of the emulation drive from the kit's
// settings when they name one), the path of the file being read, the modified and DVD-root-changed
// flags and the code of the last failure.

#include "Flayd/layout/header_field.h"

#include <cstdint>
#include <string>

namespace vxq {

class DvdHeader {
public:
    DvdHeader();
    virtual ~DvdHeader();

    DvdHeader(const DvdHeader&) = delete;
    DvdHeader& operator=(const DvdHeader&) = delete;

    // Accessors by field index; the setters follow the setter rules (store and mark modified only
    // when the value changes; 8-bit fields keep their low 8 bits).
    std::uint32_t GetNumberField(int field) const { return fields[field].currentValue.number; }
    bool GetFlagField(int field) const { return fields[field].currentValue.flag; }
    const char* GetTextField(int field) const { return fields[field].currentValue.text.c_str(); }
    void SetNumberField(int field, std::uint32_t value);
    void SetFlagField(int field, bool value);
    void SetTextField(int field, const char* value);

    // Stores without touching the modified flag (file readers).
    void StoreNumberField(int field, std::uint32_t value);
    void StoreFlagField(int field, bool value) { fields[field].currentValue.flag = value; }
    void StoreTextField(int field, const char* value);

    const HeaderField& Field(int field) const { return fields[field]; }

protected:
    // Builds the table anew from the process-wide defaults and the settings.
    void RebuildTable();
    // Copies the current values into the process-wide defaults.
    void StoreTableAsDefaults();
    void SetLoadPath(const char* newPath);

    HeaderField fields[HeaderFieldCount]{};
    std::string path;
    bool modified = false;
    bool dvdRootChanged = false;
    int errorCode = 0;
};

}  // namespace vxq
