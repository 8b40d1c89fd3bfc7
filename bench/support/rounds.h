// A figure's values over the rounds of a benchmark, of which the median counts.
#pragma once

#include <optional>
#include <vector>

namespace bench {

// The median; 0 for no values.
double Median(std::vector<double> values);

class Rounds {
public:
    // A round's value; nothing (a side failed) spoils the figure.
    void add(std::optional<double> value);
    // A round's ratio part / whole; spoilt when either is missing or the whole is not above 0.
    void addRatio(std::optional<double> part, std::optional<double> whole);
    // The median of the rounds; nothing when a round was spoilt or none was added.
    std::optional<double> median() const;
    const std::vector<double>& values() const { return values_; }

private:
    std::vector<double> values_;
    bool spoilt_ = false;
};

}  // namespace bench
