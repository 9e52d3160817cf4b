#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/model/DiskAlert.hpp"
#include "TovraCore/model/JsonFwd.hpp"
#include "TovraCore/model/ProtectedEntry.hpp"
#include "TovraCore/model/StoredEnum.hpp"
#include "TovraCore/platform/Date.hpp"

namespace tovra {

enum class AppLanguage { system, en, tr };

template <>
struct EnumTexts<AppLanguage> {
    static constexpr std::array<std::string_view, 3> texts{"system", "en", "tr"};
};

/// The user's preferences and the little state the application keeps between runs (settings.json).
/// Values are stored as given; the settings window offers only sensible ranges.
struct AppSettings {
    bool onboardingCompleted = false;
    std::vector<std::string> selectedRoots;
    std::int64_t largeFileThresholdMB = 500;
    bool notificationsEnabled = false;
    bool launchAtLogin = false;
    bool dailyScan = false;
    std::int64_t alertUsedPercent = 90;
    std::int64_t alertMinFreeGB = 10;
    std::int64_t historyRetentionDays = 90;
    std::vector<std::string> activeProjects;
    std::vector<ProtectedEntry> protectedEntries;
    AppLanguage language = AppLanguage::system;
    DiskAlertState alertState;
    std::optional<Date> lastDailyScan;
    bool aiEnabled = false;

    [[nodiscard]] static AppSettings defaults() { return AppSettings{}; }

    /// The low-disk policy of the two alert settings (the byte figure saturates for absurd values).
    [[nodiscard]] DiskAlertPolicy alertPolicy() const;

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

namespace json {
/// Decoding starts from the defaults: a missing or null key keeps its default; an undecodable
/// `language` or `alertState` also does; any other undecodable value fails the whole record.
template <>
struct Codec<AppSettings> {
    static Json encode(const AppSettings& value);
    static AppSettings decode(const Json& j);
};
}  // namespace json

}  // namespace tovra
