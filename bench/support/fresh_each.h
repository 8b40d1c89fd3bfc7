// Timing work that changes what it works on: each iteration gets a fixture made anew, and neither
// the making nor the destroying is timed.
#pragma once

#include <benchmark/benchmark.h>

#include <utility>

namespace bench {

// make() returns the fixture (a pointer or a value); work(fixture) is what is timed.
template <class Make, class Work>
void TimeOnFresh(benchmark::State& state, Make make, Work work) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            auto fixture = make();
            state.ResumeTiming();
            work(fixture);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}

}  // namespace bench
