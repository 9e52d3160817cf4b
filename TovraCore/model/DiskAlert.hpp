#pragma once

// The low-disk alert: thresholds with cooldown and hysteresis, the remembered state, and the pure
// evaluator that decides from one reading whether an alert is due.

#include <cstdint>
#include <optional>

#include "TovraCore/model/DiskMetrics.hpp"
#include "TovraCore/model/JsonFwd.hpp"
#include "TovraCore/platform/Date.hpp"

namespace tovra {

struct DiskAlertPolicy {
    /// Used share (0 to 1) from which the disk counts as low; equality counts.
    double usedFractionThreshold = 0.9;
    /// Free bytes below which the disk counts as low (strictly below).
    std::int64_t minFreeBytes = 0;
    /// Least time between two alerts, in seconds.
    double cooldown = 21600;
    /// How far the used share must fall below the threshold before the alert re-arms.
    double hysteresisFraction = 0.03;
    /// How far free space must rise above the minimum before the alert re-arms.
    std::int64_t hysteresisBytes = 3'000'000'000;

    /// The two thresholds with the default cooldown and hysteresis.
    [[nodiscard]] static DiskAlertPolicy withThresholds(double usedFractionThreshold,
                                                        std::int64_t minFreeBytes) {
        return DiskAlertPolicy{usedFractionThreshold, minFreeBytes};
    }

    friend bool operator==(const DiskAlertPolicy&, const DiskAlertPolicy&) = default;
};

struct DiskAlertState {
    /// An alert may fire; cleared when one fires, set again when the disk has recovered.
    bool armed = true;
    std::optional<Date> lastAlertAt;

    friend bool operator==(const DiskAlertState&, const DiskAlertState&) = default;
};

struct DiskAlertDecision {
    bool alert = false;
    DiskAlertState state;

    friend bool operator==(const DiskAlertDecision&, const DiskAlertDecision&) = default;
};

namespace DiskAlertEvaluator {

/// Used share at or above the threshold, or free space strictly below the minimum.
/// An unknown share counts as 0, unknown free space as unlimited.
[[nodiscard]] bool isLow(const DiskMetrics& metrics, const DiskAlertPolicy& policy);

/// Used share strictly below threshold - hysteresis and free space strictly above minimum + hysteresis.
/// An unknown share counts as 1, unknown free space as 0, so an unknown reading never recovers.
[[nodiscard]] bool isRecovered(const DiskMetrics& metrics, const DiskAlertPolicy& policy);

/// Whether to alert now, and the state to remember afterwards.
[[nodiscard]] DiskAlertDecision evaluate(const DiskMetrics& metrics, const DiskAlertPolicy& policy,
                                         const DiskAlertState& state, Date now);

}  // namespace DiskAlertEvaluator

namespace json {
template <>
struct Codec<DiskAlertState> {
    static Json encode(const DiskAlertState& value);
    static DiskAlertState decode(const Json& j);
};
}  // namespace json

}  // namespace tovra
