#pragma once

#include <cstdint>
#include <variant>

namespace tovra::app {

/// No scan is running.
struct ScanIdle {
    friend bool operator==(const ScanIdle&, const ScanIdle&) = default;
};

/// A scan is running: `completed` of `total` adapters have finished.
struct ScanScanning {
    std::int64_t completed = 0;
    std::int64_t total = 0;

    friend bool operator==(const ScanScanning&, const ScanScanning&) = default;
};

/// Two states are equal when both are idle, or both are scanning with equal counts.
using ScanState = std::variant<ScanIdle, ScanScanning>;

[[nodiscard]] inline bool isScanning(const ScanState& state) {
    return std::holds_alternative<ScanScanning>(state);
}

}  // namespace tovra::app
