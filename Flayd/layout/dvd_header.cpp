#include "Flayd/layout/dvd_header.h"

#include "Flayd/layout/vxq_strings.h"
#include "common/registry_helpers.h"
#include "common/string_helpers.h"

#include <cstdio>
#include <cstring>

namespace vxq {

namespace {

// The DVD root of the emulation drive from the kit's settings: the drive letter (machine-wide)
// and the root without letter (per user, else machine-wide and then copied per user). False when
// the settings do not name one.
bool ReadEmulationDvdRoot(char* result) {
    char kitKey[kVxqStringBufferSize];
    char letterName[kVxqStringBufferSize];
    char rootName[kVxqStringBufferSize];
    LoadVxqString(IDS_REG_KIT_KEY, kitKey, sizeof kitKey);
    LoadVxqString(IDS_REG_PC_MOUNTED_DVD_DRIVE_LETTER, letterName, sizeof letterName);
    LoadVxqString(IDS_REG_DVD_ROOT_PATH_WITHOUT_DRIVE_LETTER, rootName, sizeof rootName);

    char letter[kRegistryBufferSize] = "";
    if (!ReadRegistryString(platform::Hive::Machine, kitKey, letterName, letter)) return false;
    char root[kRegistryBufferSize] = "";
    if (!ReadRegistryString(platform::Hive::User, kitKey, rootName, root)) {
        if (!ReadRegistryString(platform::Hive::Machine, kitKey, rootName, root)) return false;
        WriteRegistryString(platform::Hive::User, kitKey, rootName, root);
    }
    // Letter, colon, backslash and the root: at most 3 + 259 characters, kept to 259.
    std::snprintf(result, kRegistryBufferSize, "%c:\\%.*s", letter[0], kRegistryBufferSize - 4, root);
    return true;
}

}  // namespace

DvdHeader::DvdHeader() { BuildTable(); }

DvdHeader::~DvdHeader() {
    FreeTable();
    delete[] path;
}

void DvdHeader::BuildTable() {
    const HeaderField* defaults = HeaderDefaults();
    for (int i = 0; i < HeaderFieldCount; ++i) {
        HeaderField& field = fields[i];
        field = defaults[i];
        field.ownsDefault = false;
        if (field.type == HeaderFieldString) {
            field.currentValue.text = StrDup(defaults[i].defaultValue.text);
        } else {
            field.currentValue = defaults[i].defaultValue;
        }
    }
    char root[kRegistryBufferSize];
    if (ReadEmulationDvdRoot(root)) {
        // The table owns this default text.
        fields[FieldDvdRoot].defaultValue.text = StrDup(root);
        fields[FieldDvdRoot].ownsDefault = true;
        delete[] fields[FieldDvdRoot].currentValue.text;
        fields[FieldDvdRoot].currentValue.text = StrDup(root);
    }
}

void DvdHeader::FreeTable() {
    for (HeaderField& field : fields) {
        if (field.type != HeaderFieldString) continue;
        delete[] field.currentValue.text;
        field.currentValue.text = nullptr;
        if (field.ownsDefault) delete[] field.defaultValue.text;
        field.defaultValue.text = nullptr;
        field.ownsDefault = false;
    }
}

void DvdHeader::RebuildTable() {
    FreeTable();
    BuildTable();
}

void DvdHeader::StoreTableAsDefaults() {
    HeaderField* defaults = HeaderDefaults();
    for (int i = 0; i < HeaderFieldCount; ++i) {
        HeaderField& target = defaults[i];
        if (target.type == HeaderFieldString) {
            char* copy = StrDup(fields[i].currentValue.text);
            if (target.ownsDefault) delete[] target.defaultValue.text;
            target.defaultValue.text = copy;
            target.ownsDefault = true;
        } else {
            target.defaultValue = fields[i].currentValue;
        }
    }
}

void DvdHeader::SetLoadPath(const char* newPath) {
    char* copy = StrDup(newPath);
    delete[] path;
    path = copy;
}

void DvdHeader::SetNumberField(int field, std::uint32_t value) {
    value = MaskHeaderNumber(fields[field].type, value);
    if (fields[field].currentValue.number == value) return;
    fields[field].currentValue.number = value;
    modified = true;
}

void DvdHeader::SetFlagField(int field, bool value) {
    if (fields[field].currentValue.flag == value) return;
    fields[field].currentValue.flag = value;
    modified = true;
}

void DvdHeader::SetTextField(int field, const char* value) {
    if (value == nullptr) value = "";
    const char* current = fields[field].currentValue.text;
    if (current != nullptr && std::strcmp(current, value) == 0) return;
    StoreTextField(field, value);
    modified = true;
    if (field == FieldDvdRoot) dvdRootChanged = true;
}

void DvdHeader::StoreNumberField(int field, std::uint32_t value) {
    fields[field].currentValue.number = MaskHeaderNumber(fields[field].type, value);
}

void DvdHeader::StoreTextField(int field, const char* value) {
    char* copy = StrDup(value == nullptr ? "" : value);
    delete[] fields[field].currentValue.text;
    fields[field].currentValue.text = copy;
}

}  // namespace vxq
