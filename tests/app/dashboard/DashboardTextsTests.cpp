/*
 * Checks that the en and tr localization tables hold every text key the dashboard uses. For each
 * language it applies L10n, looks up every key in kKeys and the category key of every
 * FindingCategory, and counts a lookup that returns the key itself as a missing entry. English is
 * applied again at the end so that code running afterward sees the English table.
 */
#include <gtest/gtest.h>

#include "TovraCore/model/Enumerations.hpp"
#include "app/model/L10n.hpp"

namespace tovra::test {
namespace {

// Every key the dashboard, the access row and the onboarding look up.
constexpr const char* kKeys[] = {"fda.granted",
                                 "fda.notGranted",
                                 "fda.explain",
                                 "fda.steps",
                                 "fda.recheck",
                                 "summary.headline",
                                 "summary.subheadline",
                                 "summary.scanning",
                                 "summary.lastScan",
                                 "time.justNow",
                                 "summary.disk.unavailable",
                                 "summary.disk.low",
                                 "summary.disk.measurement",
                                 "summary.disk.raw",
                                 "summary.disk.important",
                                 "summary.disk.volume",
                                 "summary.disk.measuredAt",
                                 "summary.disk.explain",
                                 "storage.availableOf",
                                 "storage.other",
                                 "storage.free",
                                 "summary.candidates.title",
                                 "summary.candidates.lead",
                                 "summary.candidates.reinstall",
                                 "summary.candidates.manual",
                                 "summary.items.one",
                                 "summary.items.other",
                                 "summary.review",
                                 "action.selectRecommended",
                                 "status.title",
                                 "status.protected",
                                 "status.partial.one",
                                 "status.partial.other",
                                 "status.showIssues",
                                 "summary.top.title",
                                 "summary.categories.one",
                                 "summary.categories.other",
                                 "summary.top.note",
                                 "summary.top.hint",
                                 "action.scanNow",
                                 "action.scanAgain",
                                 "action.scan.help",
                                 "action.cancel",
                                 "scan.progress",
                                 "hero.title",
                                 "hero.body",
                                 "hero.point.local",
                                 "hero.point.preview",
                                 "hero.point.undo",
                                 "onboarding.1.title",
                                 "onboarding.1.body",
                                 "onboarding.1.point1",
                                 "onboarding.1.point2",
                                 "onboarding.1.point3",
                                 "onboarding.2.title",
                                 "onboarding.2.body",
                                 "onboarding.2.note",
                                 "onboarding.3.title",
                                 "onboarding.3.note",
                                 "onboarding.step",
                                 "onboarding.finish",
                                 "action.back",
                                 "action.continue",
                                 "settings.notifications",
                                 "settings.launchAtLogin",
                                 "folders.add"};

TEST(DashboardTexts, EveryKeyExistsInBothTables) {
    // Only these two languages are checked; any other AppLanguage value is left out.
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::tr}) {
        app::L10n::apply(language);
        for (const char* key : kKeys) {
            // A lookup that returns the key unchanged counts as missing, and the key is streamed
            // into the failure message to name it.
            EXPECT_NE(app::L10n::text(QString::fromLatin1(key)), QString::fromLatin1(key)) << key;
        }
        for (const FindingCategory category : allCases<FindingCategory>()) {
            // A category key is category. followed by the category's stored text, so each case in
            // allCases<FindingCategory>() needs its own entry; a category stored as X needs
            // category.X.
            const QString key = QStringLiteral("category.") + QString::fromUtf8(storedText(category));
            EXPECT_NE(app::L10n::text(key), key);
        }
    }
    // L10n::apply sets the language beyond this test, so English is put back before returning.
    app::L10n::apply(AppLanguage::en);
}

}  // namespace
}  // namespace tovra::test
