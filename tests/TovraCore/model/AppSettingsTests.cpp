/*
 * Checks how AppSettings decodes from JSON and encodes back. It covers the default of each field,
 * and that absent or null keys fall back to those defaults. It also sorts malformed values into
 * those that are tolerated and those that refuse the whole document, and checks how alertPolicy
 * turns the stored integers into thresholds.
 */
#include <gtest/gtest.h>

#include "TovraCore/model/AppSettings.hpp"
#include "TovraCore/model/Json.hpp"

namespace tovra {
namespace {

// An empty optional here means decodeDocument refused the whole document.
std::optional<AppSettings> decode(const std::string& text) {
    return json::decodeDocument<AppSettings>(text);
}

TEST(AppSettings, DefaultsKeyByKey) {
    const AppSettings d = AppSettings::defaults();
    EXPECT_FALSE(d.onboardingCompleted);
    EXPECT_TRUE(d.selectedRoots.empty());
    EXPECT_EQ(d.largeFileThresholdMB, 500);
    EXPECT_FALSE(d.notificationsEnabled);
    EXPECT_FALSE(d.launchAtLogin);
    EXPECT_FALSE(d.dailyScan);
    EXPECT_EQ(d.alertUsedPercent, 90);
    EXPECT_EQ(d.alertMinFreeGB, 10);
    EXPECT_EQ(d.historyRetentionDays, 90);
    EXPECT_TRUE(d.activeProjects.empty());
    EXPECT_TRUE(d.protectedEntries.empty());
    EXPECT_EQ(d.language, AppLanguage::system);
    EXPECT_EQ(d.alertState, (DiskAlertState{true, std::nullopt}));
    EXPECT_FALSE(d.lastDailyScan.has_value());
    EXPECT_FALSE(d.aiEnabled);

    // An empty object must equal the defaults, so no key is required.
    EXPECT_EQ(decode("{}"), d);
    // Every key null also gives the defaults.
    EXPECT_EQ(decode(R"({"onboardingCompleted":null,"selectedRoots":null,"largeFileThresholdMB":null,
        "notificationsEnabled":null,"launchAtLogin":null,"dailyScan":null,"alertUsedPercent":null,
        "alertMinFreeGB":null,"historyRetentionDays":null,"activeProjects":null,"protectedEntries":null,
        "language":null,"alertState":null,"lastDailyScan":null,"aiEnabled":null})"),
              d);
}

TEST(AppSettings, EncodingWritesEveryKeyButAnAbsentDailyScan) {
    const json::Json encoded = json::encode(AppSettings::defaults());
    // The defaults have fifteen fields. Only the unset lastDailyScan is omitted, and the unset
    // lastAlertAt leaves alertState with just armed.
    EXPECT_EQ(encoded.size(), 14u);
    EXPECT_FALSE(encoded.contains("lastDailyScan"));
    EXPECT_EQ(encoded["alertState"], json::Json({{"armed", true}}));
    EXPECT_EQ(json::decode<AppSettings>(encoded), AppSettings::defaults());

    AppSettings s;
    s.onboardingCompleted = true;
    s.selectedRoots = {"/home/al/Documents"};
    s.language = AppLanguage::tr;
    s.lastDailyScan = *parseIso8601("2026-12-01T00:00:00Z");
    s.alertState = {false, parseIso8601("2026-12-02T00:00:00Z")};
    s.protectedEntries = {
        {ProtectedEntry::Kind::category, "appCache", *parseIso8601("2026-12-03T00:00:00Z")}};
    EXPECT_EQ(json::decode<AppSettings>(json::encode(s)), s);
}

TEST(AppSettings, ToleratedAndFatalValues) {
    struct Row {
        const char* text;
        bool decodes;
    };
    // Tolerated rows keep the document: an unknown or non-string language, and a malformed
    // alertState. Fatal rows refuse it: a wrong number, list, entry, date or bool type, a
    // non-object document, or broken JSON.
    const Row rows[] = {
        {R"({"onboardingCompleted":true})", true},
        {R"({"language":"fr","dailyScan":true})", true},
        {R"({"language":3})", true},
        {R"({"alertState":{}})", true},
        {R"({"alertState":{"armed":false,"lastAlertAt":"yesterday"}})", true},
        {R"({"alertState":"armed"})", true},
        {R"({"largeFileThresholdMB":"500"})", false},
        {R"({"largeFileThresholdMB":500.5})", false},
        {R"({"selectedRoots":["/a",3]})", false},
        {R"({"protectedEntries":[{"kind":"folder","value":"/a","addedAt":"2026-12-01T00:00:00Z"}]})", false},
        {R"({"protectedEntries":[{"kind":"project","value":"/a"}]})", false},
        {R"({"lastDailyScan":"2026-12-01"})", false},
        {R"({"aiEnabled":"yes"})", false},
        {R"([])", false},
        {R"("settings")", false},
        {R"({"onboardingCompleted":tru)", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(decode(row.text).has_value(), row.decodes) << row.text;
    }

    // The unknown language falls back to system while the sibling dailyScan key still decodes.
    const auto french = decode(R"({"language":"fr","dailyScan":true})");
    EXPECT_EQ(french->language, AppLanguage::system);
    EXPECT_TRUE(french->dailyScan);
    // An alertState without armed is replaced whole by the default, dropping its valid
    // lastAlertAt.
    const auto noArmed =
        decode(R"({"alertState":{"lastAlertAt":"2026-12-01T00:00:00Z"},"alertUsedPercent":80})");
    EXPECT_EQ(noArmed->alertState, (DiskAlertState{true, std::nullopt}));
    EXPECT_EQ(noArmed->alertUsedPercent, 80);
}

// The decoded integers are stored unclamped, so -5 survives. alertPolicy multiplies GB into bytes,
// saturating at the int64 maximum, and divides the percent: 85 gives 0.85.
TEST(AppSettings, ExtremeIntegersAreKeptAndThePolicySaturates) {
    const auto s =
        decode(R"({"alertMinFreeGB":9223372036854775807,"historyRetentionDays":-5,"alertUsedPercent":85})");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->historyRetentionDays, -5);
    const DiskAlertPolicy policy = s->alertPolicy();
    EXPECT_EQ(policy.minFreeBytes, std::numeric_limits<std::int64_t>::max());
    EXPECT_DOUBLE_EQ(policy.usedFractionThreshold, 0.85);
    EXPECT_EQ(AppSettings::defaults().alertPolicy(), DiskAlertPolicy::withThresholds(0.9, 10'000'000'000));
}

}  // namespace
}  // namespace tovra
