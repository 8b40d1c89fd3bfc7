/*
 * Answers reads from hive text that is read once per hive. The first look-up of a hive reads its
 * whole file, bounded by hive::kMaxHiveBytes and by the store's trust rule, and keeps either the
 * text or the failure. Each later look-up parses the kept text or repeats that failure.
 */
#include "platform/settings/settings_snapshot.h"

#include "platform/base/read_file.h"
#include "platform/settings/hive_lookup.h"

namespace platform {

SettingsSnapshot::SettingsSnapshot(SettingsStore store) : SettingsReader(&lookUpIn), store_(std::move(store)) {}

Status SettingsSnapshot::lookUpIn(const SettingsReader& reader, Hive hive, std::string_view path, bool withChildren,
                                  hive::KeyLookup& out) {
    const auto& self = static_cast<const SettingsSnapshot&>(reader);
    HeldHive& held = self.held_[hive == Hive::Machine ? 0 : 1];
    if (!held.read) {
        held.read = true;
        if (const std::optional<std::string> file = self.store_.readableHiveFile(hive)) {
            Result<std::string> text = readWholeFile(*file, hive::kMaxHiveBytes);
            if (text) {
                held.text = std::move(*text);
            } else if (text.code() == StatusCode::TooLong) {
                held.status = hive::hiveTooLarge(*file);
            } else if (!hive::isMissingHive(text.status())) {
                held.status = StatusCode::KeyMissing;
            }
        } else {
            held.status = StatusCode::KeyMissing;
        }
    }
    if (!held.status) {
        out = hive::KeyLookup{};
        return held.status;
    }
    return hive::lookUpKeyInText(held.text, path, withChildren, out);
}

}  // namespace platform
