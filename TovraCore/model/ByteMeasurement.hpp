#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TovraCore/model/Enumerations.hpp"
#include "TovraCore/model/JsonFwd.hpp"
#include "TovraCore/model/LocalizedText.hpp"
#include "TovraCore/platform/Date.hpp"

namespace tovra {

/// The size of a finding. Byte counts are absent when they are not known.
struct ByteMeasurement {
    std::optional<std::int64_t> logicalBytes;
    std::optional<std::int64_t> allocatedBytes;
    /// Space the finding's operation is expected to free; absent when nothing can be promised.
    std::optional<std::int64_t> estimatedReclaimableBytes;
    MeasurementConfidence confidence = MeasurementConfidence::unavailable;
    Date measuredAt{};
    std::vector<LocalizedText> notes;

    /// No sizes, confidence `unavailable`, measured now; one note when a key is given.
    [[nodiscard]] static ByteMeasurement unavailable(std::optional<std::string> noteKey = std::nullopt,
                                                     std::vector<std::string> noteArgs = {});

    /// Allocated bytes, else logical bytes, else 0.
    [[nodiscard]] std::int64_t allocatedOrLogicalBytes() const {
        return allocatedBytes.value_or(logicalBytes.value_or(0));
    }

    friend bool operator==(const ByteMeasurement&, const ByteMeasurement&) = default;
};

namespace json {
template <>
struct Codec<ByteMeasurement> {
    static Json encode(const ByteMeasurement& value);
    static ByteMeasurement decode(const Json& j);
};
}  // namespace json

}  // namespace tovra
