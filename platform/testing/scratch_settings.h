// The settings store on hives of a scratch directory: <root>/machine and <root>/user. While the
// object lives, this process's store uses them; programs the test starts reach the same hives
// through environment().
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/settings/settings_store.h"
#include "platform/testing/scratch_dir.h"

namespace kit_test {

class ScratchSettings {
public:
    // Hives in a scratch directory of their own.
    ScratchSettings();
    // Hives under `root` (made when missing), which the caller owns.
    explicit ScratchSettings(const std::string& root);
    // Back to the store's default rule.
    ~ScratchSettings();
    ScratchSettings(const ScratchSettings&) = delete;
    ScratchSettings& operator=(const ScratchSettings&) = delete;

    const std::string& root() const { return root_; }
    platform::SettingsRoots roots() const { return {root_ + "/machine", root_ + "/user"}; }
    // VARNEL_REGISTRY_ROOT for a child process's environment.
    std::pair<std::string, std::string> environment() const { return {"VARNEL_REGISTRY_ROOT", root_}; }

    // Maps the drive letter to `directory` in the drive table (the image backend: a directory
    // stands for the volume); false when the table cannot be written.
    static bool mapDrive(char letter, const std::string& directory);

private:
    void apply();

    std::optional<ScratchDir> own_;
    std::string root_;
};

}  // namespace kit_test
