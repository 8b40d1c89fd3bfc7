/*
 * Builds and edits DvdHeader's own header table. The constructor fills the table from the
 * process-wide defaults. It then overrides the DVD root's default and current text with the
 * emulation drive root from the registry, when the kit settings name one. Set* methods write only
 * a differing value and then raise modified. Store* methods write without touching either flag.
 */
#include "Flayd/layout/dvd_header.h"

#include "Flayd/layout/vxq_strings.h"
#include "common/registry_helpers.h"

#include <cstdio>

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
    // The drive letter is read only from the machine hive; without it there is no root, and the
    // table keeps its defaults.
    if (!ReadRegistryString(platform::Hive::Machine, kitKey, letterName, letter)) return false;
    char root[kRegistryBufferSize] = "";
    // A per-user root wins. Otherwise the machine-wide root is used and also written into the user
    // hive, so the next read finds it there.
    if (!ReadRegistryString(platform::Hive::User, kitKey, rootName, root)) {
        if (!ReadRegistryString(platform::Hive::Machine, kitKey, rootName, root)) return false;
        WriteRegistryString(platform::Hive::User, kitKey, rootName, root);
    }
    // Letter, colon, backslash and the root: at most 3 + 259 characters, kept to 259.
    std::snprintf(result, kRegistryBufferSize, "%c:\\%.*s", letter[0], kRegistryBufferSize - 4, root);
    return true;
}

}  // namespace

DvdHeader::DvdHeader() { RebuildTable(); }

DvdHeader::~DvdHeader() = default;

void DvdHeader::RebuildTable() {
    const HeaderField* defaults = HeaderDefaults();
    for (int i = 0; i < HeaderFieldCount; ++i) {
        HeaderField& field = fields[i];
        // The whole record is copied and then the current value is reset to the default, so values
        // from an earlier table do not survive a rebuild.
        field = defaults[i];
        field.currentValue = field.defaultValue;
    }
    char root[kRegistryBufferSize];
    if (ReadEmulationDvdRoot(root)) {
        // Default and current take the same drive root, so a freshly built table still sits at its
        // defaults.
        fields[FieldDvdRoot].defaultValue.text = root;
        fields[FieldDvdRoot].currentValue.text = root;
    }
}

void DvdHeader::StoreTableAsDefaults() {
    HeaderField* defaults = HeaderDefaults();
    // Only the current values are written back; later RebuildTable calls, including the one in
    // ResetToDefaults, start from them.
    for (int i = 0; i < HeaderFieldCount; ++i) defaults[i].defaultValue = fields[i].currentValue;
}

void DvdHeader::SetLoadPath(const char* newPath) { path = newPath == nullptr ? "" : newPath; }

void DvdHeader::SetNumberField(int field, std::uint32_t value) {
    // Masking comes before the comparison. A value that differs only in bits the type drops, such
    // as 0x100 on a byte field holding 0, changes nothing and leaves modified false.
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
    // The comparison is exact, case included: "D:\Root" against "d:\root" counts as a change and,
    // for the DVD root, raises both flags.
    if (fields[field].currentValue.text == value) return;
    StoreTextField(field, value);
    modified = true;
    if (field == FieldDvdRoot) dvdRootChanged = true;
}

void DvdHeader::StoreNumberField(int field, std::uint32_t value) {
    fields[field].currentValue.number = MaskHeaderNumber(fields[field].type, value);
}

void DvdHeader::StoreTextField(int field, const char* value) {
    fields[field].currentValue.text = value == nullptr ? "" : value;
}

}  // namespace vxq
