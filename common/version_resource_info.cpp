/*
 * Reads a module's version record through the platform reader and keeps two parts of it: the
 * thirteen fixed words, copied into the base, and the record itself, for name lookups. Every
 * constructor ends in Load, which frees the earlier record and prefix and throws an EError on
 * failure. ErrorFor turns the reader's status into that EError. GetString and GetPrefix read what
 * the last successful Load left, and fall back to "" when it left nothing.
 */
#include "common/version_resource_info.h"

#include "common/string_helpers.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

namespace {

// A Failed status counts as NoMemory only with ENOMEM; any other Failed status, and any unlisted
// code, gives NoVersionInfo.
VersionResourceInfo::EError ErrorFor(const platform::Status& status) {
    switch (status.code()) {
        case platform::StatusCode::InvalidArgument: return VersionResourceInfo::NoModuleName;
        case platform::StatusCode::NotFound: return VersionResourceInfo::FileMissing;
        case platform::StatusCode::NoTranslation: return VersionResourceInfo::NoTranslation;
        case platform::StatusCode::Failed:
            if (status.errorNumber() == ENOMEM) return VersionResourceInfo::NoMemory;
            break;
        default: break;
    }
    return VersionResourceInfo::NoVersionInfo;
}

// An empty module file name throws NoModuleName before Load runs.
void LoadModule(VersionResourceInfo& info, ModuleHandle module) {
    const std::string fileName = GetModuleFileName(module);
    if (fileName.empty()) {
        throw VersionResourceInfo::NoModuleName;
    }
    info.Load(fileName.c_str());
}

}  // namespace

VersionResourceInfo::VersionResourceInfo() { LoadModule(*this, GetThisModuleHandle()); }

// The error_code overload keeps exists from throwing, so a failed existence query is reported as
// FileMissing.
VersionResourceInfo::VersionResourceInfo(const char* fileName) {
    std::error_code error;
    if (fileName == nullptr || !std::filesystem::exists(fileName, error)) {
        throw FileMissing;
    }
    Load(fileName);
}

VersionResourceInfo::VersionResourceInfo(ModuleHandle module) { LoadModule(*this, module); }

VersionResourceInfo::~VersionResourceInfo() {
    delete data;
    FreeString(prefix);
}

void VersionResourceInfo::Load(const char* fileName) {
    // Clearing happens before any throw, so every failure before the copy further down leaves zero
    // words, no record and no prefix, and the getters then give "".
    static_cast<platform::FixedVersionInfo&>(*this) = platform::FixedVersionInfo{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    delete data;
    data = nullptr;
    FreeString(prefix);
    prefix = nullptr;

    if (fileName == nullptr) {
        throw FileMissing;
    }
    platform::VersionRecord* record = new (std::nothrow) platform::VersionRecord;
    if (record == nullptr) {
        throw NoMemory;
    }
    platform::Result<platform::VersionRecord> read = platform::Status(platform::StatusCode::NoRecord);
    // Only bad_alloc becomes NoMemory here; each throw path deletes the record first, so none
    // leaks.
    try {
        read = platform::readVersionRecordFromFile(fileName);
        if (read) *record = std::move(*read);
    } catch (const std::bad_alloc&) {
        delete record;
        throw NoMemory;
    }
    if (!read) {
        delete record;
        throw ErrorFor(read.status());
    }
    static_cast<platform::FixedVersionInfo&>(*this) = record->fixed;
    if (!record->hasTranslation) {
        // The fixed words stay filled, as the reader had them when the translation query failed.
        delete record;
        throw NoTranslation;
    }
    char text[260];
    // Both values print as four lowercase hex digits: language 0x409 with code page 0x4B0 gives
    // "\StringFileInfo\040904b0\".
    std::snprintf(text, sizeof text, "\\StringFileInfo\\%04x%04x\\", record->language, record->codePage);
    prefix = StrDup(text);
    // The object owns the record from here; the destructor or the next Load deletes it.
    data = record;
}

const char* VersionResourceInfo::GetString(const char* name) const {
    if (data == nullptr || name == nullptr || !data->has(name)) {
        return "";
    }
    // The pointer aims into the record's own string, so it holds only until the next Load or
    // destruction.
    return data->get(name).c_str();
}

const char* VersionResourceInfo::GetPrefix() const { return prefix != nullptr ? prefix : ""; }
