/*
 * Decides from one disk reading whether the low-disk alert fires and what state to store, and maps
 * that state to JSON. evaluate combines isLow and isRecovered: an alert needs a low disk, an armed
 * state and an elapsed cooldown; firing disarms it, and only a reading that clears both hysteresis
 * margins arms it again.
 */
#include "TovraCore/model/DiskAlert.hpp"

#include <limits>

#include "TovraCore/model/Json.hpp"
#include "TovraCore/model/Saturating.hpp"

namespace tovra {
namespace DiskAlertEvaluator {

bool isLow(const DiskMetrics& metrics, const DiskAlertPolicy& policy) {
    const double used = metrics.usedFraction().value_or(0.0);
    const std::int64_t free = metrics.freeBytes().value_or(std::numeric_limits<std::int64_t>::max());
    return used >= policy.usedFractionThreshold || free < policy.minFreeBytes;
}

bool isRecovered(const DiskMetrics& metrics, const DiskAlertPolicy& policy) {
    const double used = metrics.usedFraction().value_or(1.0);
    const std::int64_t free = metrics.freeBytes().value_or(0);
    // A hand-edited minimum near the 64-bit limit must not wrap around into a small number.
    const std::int64_t recoveryBytes = saturatingAdd(policy.minFreeBytes, policy.hysteresisBytes);
    return used < policy.usedFractionThreshold - policy.hysteresisFraction && free > recoveryBytes;
}

DiskAlertDecision evaluate(const DiskMetrics& metrics, const DiskAlertPolicy& policy,
                           const DiskAlertState& state, Date now) {
    DiskAlertState next = state;
    // Between the low and the recovered bounds the state comes back unchanged, so a disk hovering
    // near the threshold does not re-arm. With a threshold of 0.9 and hysteresis of 0.03, a used
    // share of 0.88 is not low, yet above 0.87, so armed keeps its value.
    if (!isLow(metrics, policy)) {
        if (isRecovered(metrics, policy)) {
            next.armed = true;
        }
        return {false, next};
    }
    // No earlier alert counts as cooled down. With the default cooldown of 21600 seconds, an alert
    // blocks the next one for six hours.
    const bool cooledDown = !state.lastAlertAt || secondsBetween(*state.lastAlertAt, now) >= policy.cooldown;
    if (state.armed && cooledDown) {
        next.armed = false;
        next.lastAlertAt = now;
        return {true, next};
    }
    // Low but disarmed or still cooling down: no alert, state unchanged.
    return {false, next};
}

}  // namespace DiskAlertEvaluator

namespace json {

Json Codec<DiskAlertState>::encode(const DiskAlertState& value) {
    return ObjectWriter{}.put("armed", value.armed).put("lastAlertAt", value.lastAlertAt).release();
}

DiskAlertState Codec<DiskAlertState>::decode(const Json& j) {
    const ObjectReader r{j};
    // armed must be present; lastAlertAt may be missing.
    return DiskAlertState{r.required<bool>("armed"), r.optional<Date>("lastAlertAt")};
}

}  // namespace json
}  // namespace tovra
