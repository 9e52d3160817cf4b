/*
 * Checks three small rules as tables of cases: when the daily scan is due, what the low-disk
 * notification says, and which text is accepted as a support address. Each row sets only the
 * inputs its rule reads and names itself in the failure message, so a failing row shows which case
 * broke.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "app/model/DiskMonitor.hpp"
#include "app/model/L10n.hpp"
#include "app/model/SupportLink.hpp"

namespace tovra::app {
namespace {

using std::chrono::seconds;

// A fixed moment, so every row is measured from the same instant rather than from the clock.
const Date kNow = std::chrono::sys_days{std::chrono::year{2026} / 12 / 14};

TEST(DiskMonitor, DailyScanIsDueOnlyAfterMoreThanADay) {
    struct Row {
        const char* name;
        bool dailyScan;
        bool scanIdle;
        bool onboarded;
        std::optional<Date> lastDailyScan;
        bool due;
    };
    // The boundary is strict: exactly 86,400 seconds is not due, but 86,401 is. A last scan later
    // than now is not due either, so a clock set back does not start a scan.
    const Row rows[] = {
        {"never scanned", true, true, true, std::nullopt, true},
        {"exactly a day", true, true, true, kNow - seconds{86'400}, false},
        {"a day and a second", true, true, true, kNow - seconds{86'401}, true},
        {"switched off", false, true, true, std::nullopt, false},
        {"scan running", true, false, true, std::nullopt, false},
        {"onboarding open", true, true, false, std::nullopt, false},
        {"last one in the future", true, true, true, kNow + seconds{3'600}, false},
    };
    for (const Row& row : rows) {
        // A fresh settings value for each row, so no row inherits another row's choices.
        AppSettings settings;
        settings.dailyScan = row.dailyScan;
        settings.onboardingCompleted = row.onboarded;
        settings.lastDailyScan = row.lastDailyScan;
        EXPECT_EQ(isDailyScanDue(settings, row.scanIdle, kNow), row.due) << row.name;
    }
}

TEST(DiskMonitor, LowDiskNotificationNamesTheFreeSpace) {
    // English is applied first so the expected texts below come from the same table the
    // notification uses.
    L10n::apply(AppLanguage::en);
    DiskMetrics reading;
    reading.totalCapacity = 500'000'000'000;
    // 4,200,000,000 available bytes show as 4.2 GB, in decimal units.
    reading.availableCapacity = 4'200'000'000;

    const LocalNotification notification = lowDiskNotification(reading);

    EXPECT_EQ(notification.identifier, "tovra.lowDisk");
    EXPECT_EQ(notification.title, L10n::text(QStringLiteral("notification.lowDisk.title")));
    // Guards against a missing key, which would come back as the key itself and still equal the
    // lookup above.
    EXPECT_NE(notification.title, "notification.lowDisk.title");
    EXPECT_EQ(notification.body,
              L10n::format(QStringLiteral("notification.lowDisk.body"), {QStringLiteral("4.2 GB")}));
    EXPECT_TRUE(notification.body.contains(QStringLiteral("4.2 GB")));
}

TEST(SupportLink, OnlyAnHttpsAddressAsWritten) {
    struct Row {
        const char* text;
        bool linked;
    };
    // Only the exact lowercase https scheme with a well-formed address gives a link; a space in
    // the path also refuses it.
    const Row rows[] = {
        {"https://tovra.example/support", true},
        {"http://tovra.example/support", false},
        {"HTTPS://tovra.example/support", false},
        {"https//tovra.example", false},
        {"ftp://tovra.example", false},
        {"tovra.example/support", false},
        {"42", false},
        {"", false},
        {"https://tovra.example/a b", false},
    };
    for (const Row& row : rows) {
        const auto url = supportURLFrom(QString::fromUtf8(row.text));
        EXPECT_EQ(url.has_value(), row.linked) << row.text;
        if (url) {
            // A linked address comes back exactly as written, with nothing normalised.
            EXPECT_EQ(url->toString(), QString::fromUtf8(row.text));
        }
    }
}

}  // namespace
}  // namespace tovra::app
