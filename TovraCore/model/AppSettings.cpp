/*
 * Turns the stored alert settings into a low-disk policy and maps AppSettings to and from a JSON
 * object with one key per field, named as the field. The key lists in encode and decode must
 * match: a field written but not read, or read but not written, does not survive a save and
 * reload. Decoding takes each fallback from a freshly built default record rather than from the
 * fields of the record being filled.
 */
#include "TovraCore/model/AppSettings.hpp"

#include "TovraCore/model/Json.hpp"
#include "TovraCore/model/Saturating.hpp"

namespace tovra {

DiskAlertPolicy AppSettings::alertPolicy() const {
    // alertUsedPercent is a whole percentage and alertMinFreeGB counts decimal gigabytes, so the
    // defaults 90 and 10 become a used share of 0.9 and 10,000,000,000 bytes; saturatingMul stops
    // a huge gigabyte figure from overflowing the 64-bit byte count.
    return DiskAlertPolicy::withThresholds(static_cast<double>(alertUsedPercent) / 100.0,
                                           saturatingMul(alertMinFreeGB, 1'000'000'000));
}

namespace json {

Json Codec<AppSettings>::encode(const AppSettings& s) {
    return ObjectWriter{}
        .put("onboardingCompleted", s.onboardingCompleted)
        .put("selectedRoots", s.selectedRoots)
        .put("largeFileThresholdMB", s.largeFileThresholdMB)
        .put("notificationsEnabled", s.notificationsEnabled)
        .put("launchAtLogin", s.launchAtLogin)
        .put("dailyScan", s.dailyScan)
        .put("alertUsedPercent", s.alertUsedPercent)
        .put("alertMinFreeGB", s.alertMinFreeGB)
        .put("historyRetentionDays", s.historyRetentionDays)
        .put("activeProjects", s.activeProjects)
        .put("protectedEntries", s.protectedEntries)
        .put("language", s.language)
        .put("alertState", s.alertState)
        .put("lastDailyScan", s.lastDailyScan)
        .put("aiEnabled", s.aiEnabled)
        .release();
}

AppSettings Codec<AppSettings>::decode(const Json& j) {
    const ObjectReader r{j};
    // The default record supplies each key's fallback, so a file that lacks a newer key still
    // loads with that key's default instead of failing.
    const AppSettings d = AppSettings::defaults();
    AppSettings s;
    s.onboardingCompleted = r.orDefault("onboardingCompleted", d.onboardingCompleted);
    s.selectedRoots = r.orDefault("selectedRoots", d.selectedRoots);
    s.largeFileThresholdMB = r.orDefault("largeFileThresholdMB", d.largeFileThresholdMB);
    s.notificationsEnabled = r.orDefault("notificationsEnabled", d.notificationsEnabled);
    s.launchAtLogin = r.orDefault("launchAtLogin", d.launchAtLogin);
    s.dailyScan = r.orDefault("dailyScan", d.dailyScan);
    s.alertUsedPercent = r.orDefault("alertUsedPercent", d.alertUsedPercent);
    s.alertMinFreeGB = r.orDefault("alertMinFreeGB", d.alertMinFreeGB);
    s.historyRetentionDays = r.orDefault("historyRetentionDays", d.historyRetentionDays);
    s.activeProjects = r.orDefault("activeProjects", d.activeProjects);
    s.protectedEntries = r.orDefault("protectedEntries", d.protectedEntries);
    s.language = r.orDefaultTolerant("language", d.language);
    s.alertState = r.orDefaultTolerant("alertState", d.alertState);
    // lastDailyScan has no default to fall back on, so an absent key leaves it empty.
    s.lastDailyScan = r.optional<Date>("lastDailyScan");
    s.aiEnabled = r.orDefault("aiEnabled", d.aiEnabled);
    return s;
}

}  // namespace json
}  // namespace tovra
