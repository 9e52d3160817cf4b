/*
 * Checks the DiskMetrics arithmetic and the DiskAlertEvaluator rules. isLow fires when the used
 * fraction reaches its threshold or free bytes fall below the minimum, and isRecovered needs
 * margins past both. evaluate combines these with the armed flag and a cooldown of 21600 seconds.
 * From that it decides whether to alert and which DiskAlertState to store next. The state's JSON
 * form is checked last.
 */
#include <gtest/gtest.h>

#include "TovraCore/model/DiskAlert.hpp"
#include "TovraCore/model/Finding.hpp"
#include "TovraCore/model/Json.hpp"

namespace tovra {
namespace {

namespace evaluator = DiskAlertEvaluator;
// Decimal gigabytes, so 10 GB is the 10'000'000'000 bytes used by the settings policy.
constexpr std::int64_t kGB = 1'000'000'000;

// Builds a root-mount reading where only total, available and the optional important figure vary.
DiskMetrics reading(std::optional<std::int64_t> total, std::optional<std::int64_t> available,
                    std::optional<std::int64_t> important = std::nullopt) {
    return DiskMetrics{"/", std::nullopt, total, available, important, {}, "statvfs"};
}

TEST(DiskMetrics, FreeBytesAndUsedFraction) {
    // freeBytes prefers important over available. With a total of 1000 and important at 250, used
    // is (1000 - 250) / 1000 = 0.75.
    EXPECT_DOUBLE_EQ(*reading(1000, 100, 250).usedFraction(), 0.75);
    EXPECT_EQ(reading(1000, 100, 250).freeBytes(), 250);
    EXPECT_DOUBLE_EQ(*reading(1000, 400).usedFraction(), 0.6);
    // A zero or unknown total yields no fraction, though freeBytes still reports available.
    EXPECT_FALSE(reading(0, 400).usedFraction());
    EXPECT_FALSE(reading(std::nullopt, 400).usedFraction());
    EXPECT_EQ(reading(std::nullopt, 400).freeBytes(), 400);
    EXPECT_FALSE(reading(1000, std::nullopt).usedFraction());
    // Important above total is not clamped: (100 - 150) / 100 = -0.5.
    EXPECT_DOUBLE_EQ(*reading(100, std::nullopt, 150).usedFraction(), -0.5);
    // Even the most negative available still yields a fraction rather than none.
    EXPECT_TRUE(reading(1, std::numeric_limits<std::int64_t>::min()).usedFraction().has_value());
}

TEST(DiskAlert, LowAndRecovered) {
    const auto policy = DiskAlertPolicy::withThresholds(0.9, 0);
    EXPECT_TRUE(evaluator::isLow(reading(100, 10), policy));  // exactly 0.9 counts
    EXPECT_FALSE(evaluator::isLow(reading(100, 11), policy));

    // A fraction threshold of 2.0 can never be reached, so only the byte minimum decides.
    const auto bytes = DiskAlertPolicy::withThresholds(2.0, 10 * kGB);
    EXPECT_FALSE(evaluator::isLow(reading(1000 * kGB, 10 * kGB), bytes));  // equal is not below
    EXPECT_TRUE(evaluator::isLow(reading(1000 * kGB, 10 * kGB - 1), bytes));
    EXPECT_TRUE(evaluator::isLow(reading(std::nullopt, 5 * kGB), bytes));
    // With nothing known nothing is low, unless both thresholds are zero.
    EXPECT_FALSE(evaluator::isLow(reading(std::nullopt, std::nullopt), bytes));
    EXPECT_TRUE(evaluator::isLow(reading(std::nullopt, std::nullopt), DiskAlertPolicy::withThresholds(0, 0)));

    // Hysteresis: threshold 0.9 - 0.03; free must exceed min + 3 GB.
    const auto policy2 = DiskAlertPolicy::withThresholds(0.9, 10 * kGB);
    EXPECT_FALSE(evaluator::isRecovered(reading(1000 * kGB, 130 * kGB), policy2));  // 0.87
    EXPECT_TRUE(evaluator::isRecovered(reading(1000 * kGB, 131 * kGB), policy2));   // 0.869
    const auto pureBytes = DiskAlertPolicy::withThresholds(2.0, 10 * kGB);
    EXPECT_FALSE(evaluator::isRecovered(reading(100 * kGB, 13 * kGB), pureBytes));
    EXPECT_TRUE(evaluator::isRecovered(reading(100 * kGB, 13 * kGB + 1), pureBytes));
    EXPECT_FALSE(evaluator::isRecovered(reading(std::nullopt, std::nullopt), policy2));
    // A minimum near the 64-bit limit must not wrap the recovery figure around.
    EXPECT_FALSE(evaluator::isRecovered(
        reading(std::nullopt, 50 * kGB),
        DiskAlertPolicy::withThresholds(2.0, std::numeric_limits<std::int64_t>::max())));
}

// An armed state alerts on a low reading once the cooldown has passed, then disarms and stamps
// now. A disarmed state never alerts, and only a recovered reading re-arms it, keeping
// lastAlertAt.
TEST(DiskAlert, EvaluateFollowsTheStateTable) {
    const auto policy = DiskAlertPolicy::withThresholds(0.9, 10 * kGB);
    const Date now = *parseIso8601("2026-12-14T12:00:00Z");
    const auto low = reading(1000 * kGB, 5 * kGB);
    const auto between = reading(1000 * kGB, 120 * kGB);  // 0.88: not low, not recovered
    const auto recovered = reading(1000 * kGB, 500 * kGB);

    const DiskAlertState fresh{};
    EXPECT_EQ(evaluator::evaluate(low, policy, fresh, now), (DiskAlertDecision{true, {false, now}}));

    // 21599 seconds is one short of the cooldown, so no alert and the state is returned unchanged.
    const DiskAlertState recent{true, now - std::chrono::seconds(21599)};
    EXPECT_EQ(evaluator::evaluate(low, policy, recent, now), (DiskAlertDecision{false, recent}));
    const DiskAlertState old{true, now - std::chrono::seconds(21600)};
    EXPECT_EQ(evaluator::evaluate(low, policy, old, now), (DiskAlertDecision{true, {false, now}}));

    const DiskAlertState disarmed{false, now - std::chrono::hours(48)};
    EXPECT_EQ(evaluator::evaluate(low, policy, disarmed, now), (DiskAlertDecision{false, disarmed}));
    EXPECT_EQ(evaluator::evaluate(between, policy, disarmed, now), (DiskAlertDecision{false, disarmed}));
    EXPECT_EQ(evaluator::evaluate(recovered, policy, disarmed, now),
              (DiskAlertDecision{false, {true, disarmed.lastAlertAt}}));
    // Recovery while already armed changes nothing.
    EXPECT_EQ(evaluator::evaluate(recovered, policy, fresh, now), (DiskAlertDecision{false, fresh}));

    // Re-armed right after an alert: the cooldown still applies.
    const DiskAlertState rearmed{true, now - std::chrono::seconds(60)};
    EXPECT_FALSE(evaluator::evaluate(low, policy, rearmed, now).alert);

    // A last alert as far back as a stored date can lie is long past, not in the future.
    const DiskAlertState ancient{true, *parseIso8601("0001-01-01T00:00:00Z")};
    EXPECT_EQ(evaluator::evaluate(low, policy, ancient, now), (DiskAlertDecision{true, {false, now}}));
    const DiskAlertState future{true, *parseIso8601("9999-01-01T00:00:00Z")};
    // A last alert later than now still suppresses the alert.
    EXPECT_FALSE(evaluator::evaluate(low, policy, future, now).alert);
}

TEST(DiskAlert, StateJson) {
    EXPECT_EQ(json::encode(DiskAlertState{}), json::Json({{"armed", true}}));
    const DiskAlertState s{false, parseIso8601("2026-12-14T12:00:00Z")};
    EXPECT_EQ(json::decode<DiskAlertState>(json::encode(s)), s);
    // Standalone, a state without armed is refused, unlike inside AppSettings, where it falls
    // back.
    EXPECT_FALSE(json::decodeDocument<DiskAlertState>("{}"));
}

}  // namespace
}  // namespace tovra
