// A Turkish locale in ISO-8859-9 for tests that show a result does not depend on the locale.
//
// The locale is compiled with localedef into a scratch directory and reached through LOCPATH, so
// the machine needs the locale sources only, not a generated locale. Under it std::tolower('I')
// is 0xFD (a dotless i), std::toupper('i') is 0xDD and strcasecmp("FILE", "file") is not 0.
#pragma once

#include "platform/process/process.h"
#include "platform/testing/environment.h"
#include "platform/testing/scratch_dir.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace platform::testing {

class TurkishLocale {
public:
    static constexpr const char* kName = "tr_TR.ISO-8859-9";

    TurkishLocale() {
        CapturedRun run;
        ProcessOptions options;
        options.searchPath = true;
        if (!runAndCapture({"localedef", "-c", "-i", "tr_TR", "-f", "ISO-8859-9", dir_ + "/" + kName}, run, options)) {
            problem_ = "localedef could not be started";
            return;
        }
        if (!std::filesystem::exists(dir_ + "/" + kName + "/LC_CTYPE")) {
            problem_ = "localedef made no locale: " + run.err;
            return;
        }
        locPath_.emplace("LOCPATH", dir_);
        // NOLINTBEGIN(concurrency-mt-unsafe): the locale is the process's; tests switch it between threads
        oldLocale_ = std::setlocale(LC_ALL, nullptr);
        if (std::setlocale(LC_ALL, kName) == nullptr) problem_ = "setlocale refused the compiled locale";
        // NOLINTEND(concurrency-mt-unsafe)
    }

    ~TurkishLocale() {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): as above
        if (!oldLocale_.empty()) std::setlocale(LC_ALL, oldLocale_.c_str());
    }

    TurkishLocale(const TurkishLocale&) = delete;
    TurkishLocale& operator=(const TurkishLocale&) = delete;

    // Empty when the locale is in force; else what went wrong.
    const std::string& problem() const { return problem_; }

private:
    kit_test::ScratchDir scratch_{"kit-locale"};
    std::string dir_ = scratch_.path();
    std::string problem_;
    std::string oldLocale_;
    std::optional<kit_test::ScopedEnv> locPath_;
};

}  // namespace platform::testing
