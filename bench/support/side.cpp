/*
 * Builds sides, formats their times, and reads back what a run printed. SideRun::value walks the
 * captured output line by line, looking for the first line that begins with "NAME: ", and parses
 * the rest of that line as a number.
 */
#include "bench/support/side.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace bench {

std::optional<double> SideRun::value(std::string_view name) const {
    const std::string key = std::string(name) + ": ";
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = out.find('\n', at);
        const std::string_view line =
            std::string_view(out).substr(at, end == std::string::npos ? std::string::npos : end - at);
        // Only the first matching line counts. If its text is not wholly a number the answer is
        // nothing: "seconds: 0.25" gives 0.25, while "seconds: 0.25 s" gives nothing.
        if (line.substr(0, key.size()) == key) {
            const std::string text(line.substr(key.size()));
            char* rest = nullptr;
            const double number = std::strtod(text.c_str(), &rest);
            if (rest != text.c_str() && *rest == '\0') return number;
            return std::nullopt;
        }
        // A last line with no trailing newline is still examined before the loop ends.
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return std::nullopt;
}

Side ProgramSide(std::string name, std::vector<std::string> argv, Environment environment) {
    Side side;
    side.name = std::move(name);
    side.argv = std::move(argv);
    side.environment = std::move(environment);
    return side;
}

std::optional<double> SecondsOf(const std::optional<SideRun>& run) {
    if (!run) return std::nullopt;
    return run->seconds;
}

std::string Shown(std::optional<double> seconds) {
    if (!seconds) return "failed";
    char text[32];
    // Rounded to milliseconds: 0.12345 shows as "0.123 s".
    std::snprintf(text, sizeof text, "%.3f s", *seconds);
    return text;
}

}  // namespace bench
