// The settings as one moment saw them: each hive is read whole at the first read that names it, and
// every later read is answered from that text. A step that reads many values at once (a build's drive
// table and tool paths) reads each hive's file once and sees one state of it throughout.
#pragma once

#include "platform/settings/settings_store.h"

#include <string>

namespace platform {

class SettingsSnapshot : public SettingsReader {
public:
    // Reads through `store`: its roots, and its rule for the machine hive's owner and mode.
    explicit SettingsSnapshot(SettingsStore store = SettingsStore());

private:
    static Status lookUpIn(const SettingsReader& reader, Hive hive, std::string_view path, bool withChildren,
                           hive::KeyLookup& out);

    struct HeldHive {
        bool read = false;
        Status status;  // of reading the file: a failure is answered to every read
        std::string text;
    };

    SettingsStore store_;
    // Filled at the first read of each hive (the object is for one thread at a time).
    mutable HeldHive held_[2];
};

}  // namespace platform
