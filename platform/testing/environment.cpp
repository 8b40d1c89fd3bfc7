/*
 * Wraps the C environment calls, and keeps one variable's value or its absence from construction
 * to put back at destruction.
 */
#include "platform/testing/environment.h"

#include <cstdlib>
#include <utility>

namespace kit_test {

void setEnv(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);  // NOLINT(concurrency-mt-unsafe): tests change it between threads
}

void unsetEnv(const std::string& name) {
    ::unsetenv(name.c_str());  // NOLINT(concurrency-mt-unsafe): tests change it between threads
}

std::optional<std::string> env(const std::string& name) {
    if (const char* value = std::getenv(name.c_str())) return std::string(value);
    return std::nullopt;
}

// saved_ reads name_, not the moved-from parameter; this works because name_ is declared first and
// so is initialised first.
ScopedEnv::ScopedEnv(std::string name) : name_(std::move(name)), saved_(env(name_)) {}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : ScopedEnv(std::move(name)) {
    if (value)
        setEnv(name_, *value);
    else
        unsetEnv(name_);
}

ScopedEnv::~ScopedEnv() {
    if (saved_)
        setEnv(name_, *saved_);
    else
        unsetEnv(name_);
}

}  // namespace kit_test
