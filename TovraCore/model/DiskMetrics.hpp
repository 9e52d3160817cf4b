#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "TovraCore/model/JsonFwd.hpp"
#include "TovraCore/platform/Date.hpp"

namespace tovra {

/// One reading of a volume's size and free space.
struct DiskMetrics {
    std::string volumePath;
    std::optional<std::string> volumeName;
    std::optional<std::int64_t> totalCapacity;
    std::optional<std::int64_t> availableCapacity;
    /// Never known on Linux; kept so that readings from other systems keep their meaning.
    std::optional<std::int64_t> availableForImportantUsage;
    Date measuredAt{};
    /// How the values were obtained.
    std::string source;

    /// Space available for important usage when known, else the available capacity.
    [[nodiscard]] std::optional<std::int64_t> freeBytes() const {
        return availableForImportantUsage ? availableForImportantUsage : availableCapacity;
    }

    /// (total - free) / total; absent without a total of at least 1 or without a free figure. Not clamped.
    [[nodiscard]] std::optional<double> usedFraction() const;

    friend bool operator==(const DiskMetrics&, const DiskMetrics&) = default;
};

namespace json {
template <>
struct Codec<DiskMetrics> {
    static Json encode(const DiskMetrics& value);
    static DiskMetrics decode(const Json& j);
};
}  // namespace json

}  // namespace tovra
