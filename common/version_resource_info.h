#pragma once

// VersionResourceInfo: a module's version record, read from its file: the thirteen fixed version
// words (the base) and the named string values of the record's first translation.

#include "common/module_handle.h"
#include "platform/module/version_record.h"

class VersionResourceInfo : public platform::FixedVersionInfo {
public:
    // Thrown by the constructors.
    enum EError {
        NoModuleName = 1,   // the module's file name cannot be had
        FileMissing = 2,    // the named file does not exist
        NoVersionInfo = 3,  // no version record, the file cannot be read, or the record is damaged
        NoMemory = 4,       // no memory for the record
        NoTranslation = 5,  // the record has no translation entry
    };

    // The record of the module that contains the caller's code.
    VersionResourceInfo();
    // The record of the named program or library file.
    explicit VersionResourceInfo(const char* fileName);
    // The record of the given module.
    explicit VersionResourceInfo(ModuleHandle module);
    virtual ~VersionResourceInfo();

    VersionResourceInfo(const VersionResourceInfo&) = delete;
    VersionResourceInfo& operator=(const VersionResourceInfo&) = delete;

    // Reads the record of fileName into this object; throws an EError.
    void Load(const char* fileName);

    // The value of the version string name (ProductName, FileDescription, ProductVersion, ...) of
    // the first translation, valid as long as the object; "" when the record lacks it.
    const char* GetString(const char* name) const;

    // "\StringFileInfo\" followed by the first translation's language and code page as four
    // hexadecimal digits each, and a backslash.
    const char* GetPrefix() const;

private:
    char* prefix = nullptr;
    platform::VersionRecord* data = nullptr;
};
