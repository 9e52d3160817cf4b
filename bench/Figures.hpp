#pragma once

// The timings of one measurement taken several times, printed as best, median and worst, and the
// timing of one run of work.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace tovra::bench {

struct Figures {
    std::vector<double> samples;

    void add(std::chrono::steady_clock::duration elapsed) {
        samples.push_back(std::chrono::duration<double, std::milli>(elapsed).count());
    }

    /// One line: `name` padded to `width`, then the figures in milliseconds and the target when given.
    void print(const char* name, int width, std::optional<double> target = std::nullopt) {
        if (samples.empty()) {
            std::printf("%-*s no runs\n", width, name);
            return;
        }
        std::sort(samples.begin(), samples.end());
        std::printf("%-*s best %8.2f   median %8.2f   worst %8.2f ms", width, name, samples.front(),
                    samples[samples.size() / 2], samples.back());
        if (target) {
            std::printf("   (target %.0f ms)", *target);
        }
        std::printf("\n");
    }
};

/// How long `work()` took.
template <class Work>
std::chrono::steady_clock::duration timed(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::steady_clock::now() - start;
}

}  // namespace tovra::bench
