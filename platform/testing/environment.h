// A test's environment variables: set or removed for the whole process, or for one object's
// lifetime with the old value (or its absence) put back afterwards.
//
// glibc's setenv and unsetenv are not safe while another thread reads the environment; a test
// changes it only while it runs no thread of its own (before it starts a peer thread, after it has
// joined it), and every change goes through here.
#pragma once

#include <optional>
#include <string>

namespace kit_test {

void setEnv(const std::string& name, const std::string& value);
void unsetEnv(const std::string& name);
// The variable's value, or nothing when it is not set.
std::optional<std::string> env(const std::string& name);

class ScopedEnv {
public:
    // Keeps the variable as it stands, to be put back when the test has changed it.
    explicit ScopedEnv(std::string name);
    // Sets the variable, or removes it when value is nothing.
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

}  // namespace kit_test
