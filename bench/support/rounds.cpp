/*
 * Collects one figure's values over the rounds and gives their median. A single failed round
 * spoils the whole figure, so median then answers nothing however many good values were added.
 */
#include "bench/support/rounds.h"

#include <algorithm>

namespace bench {

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // Even counts average the two middle values: {1, 3, 4, 8} gives (3 + 4) / 2 = 3.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Rounds::add(std::optional<double> value) {
    if (value) {
        values_.push_back(*value);
    } else {
        spoilt_ = true;
    }
}

void Rounds::addRatio(std::optional<double> part, std::optional<double> whole) {
    if (part && whole && *whole > 0) {
        values_.push_back(*part / *whole);
    } else {
        spoilt_ = true;
    }
}

std::optional<double> Rounds::median() const {
    if (spoilt_ || values_.empty()) return std::nullopt;
    return Median(values_);
}

}  // namespace bench
