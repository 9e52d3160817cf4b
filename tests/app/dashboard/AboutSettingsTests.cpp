/*
 * Covers the settings' about page: a version line from the build info and the rules version, a
 * rerun-onboarding button that clears only the onboarding flag with one settings save, and support
 * amount buttons that all open the same page. The support buttons appear only for an https page;
 * an empty, http, upper-case HTTPS or unparsable address shows an info label instead. Cases that
 * change the build info store configured settings and build their own AppModel from env.make()
 * with those values.
 */
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include "app/dashboard/AboutSettings.hpp"
#include "tests/app/dashboard/support/SettingsFixture.hpp"

namespace tovra::test {
namespace {

using app::AboutSettings;

class AboutSettingsTest : public SettingsFixture {};

TEST_F(AboutSettingsTest, TheVersionLineHasTheBuildsVersionOrADashAndTheRulesVersion) {
    // Each row pairs a build version with the version line it must produce; the rules version is 7
    // in both rows.
    struct Case {
        QString version;
        QString line;
    };
    // An empty build version prints an em dash in its place.
    for (const Case& row : {Case{QString(), QStringLiteral("Version \u2014 \u00B7 rules 7")},
                            Case{QStringLiteral("1.4.0"), QStringLiteral("Version 1.4.0 \u00B7 rules 7")}}) {
        env.info.version = row.version;
        env.rules = sampleRules(7);
        store(app::AppStores::kSettingsFileName, configuredSettings());
        app::AppModel model(env.make());
        AboutSettings about(model, [](const QUrl&) {});
        EXPECT_EQ(child<QLabel>(about, QStringLiteral("aboutVersion")).text(), row.line);
    }
}

TEST_F(AboutSettingsTest, RerunningTheOnboardingChangesThatFieldOnly) {
    const auto model = makeSettingsModel();
    AboutSettings about(*model, [](const QUrl&) {});
    // The expected settings differ from the current ones in onboardingCompleted only, so the
    // whole-struct comparison proves no other field moved.
    AppSettings expected = model->settings();
    ASSERT_TRUE(expected.onboardingCompleted);
    expected.onboardingCompleted = false;
    const int before = settingsSaves();

    child<QPushButton>(about, QStringLiteral("rerunOnboarding")).click();

    EXPECT_EQ(model->settings(), expected);
    EXPECT_EQ(settingsSaves() - before, 1);
}

TEST_F(AboutSettingsTest, EachAmountOpensTheSameSupportPage) {
    env.info.supportURL = QStringLiteral("https://example.org/support");
    const auto model = makeSettingsModel();
    AboutSettings about(*model, services().openURL);

    const auto buttons = about.findChildren<QPushButton*>(QStringLiteral("supportAmount"));
    QStringList titles;
    for (auto* button : buttons) {
        titles.append(button->text());
        button->click();
    }

    // Three amounts in this order, and each click opens the same support page, recorded once per
    // click.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("$5"), QStringLiteral("$15"), QStringLiteral("$30")}));
    EXPECT_EQ(opened, std::vector<QUrl>(3, QUrl(QStringLiteral("https://example.org/support"))));
    EXPECT_EQ(about.findChild<QWidget*>(QStringLiteral("supportUnconfigured")), nullptr);
}

TEST_F(AboutSettingsTest, WithoutAnHttpsSupportPageTheInfoLabelShows) {
    // None of these addresses is accepted, including the upper-case scheme, so each gives the info
    // label and no amount buttons.
    for (const char* address :
         {"", "http://example.org/support", "HTTPS://example.org/support", "not a url at all"}) {
        env.info.supportURL = QString::fromUtf8(address);
        store(app::AppStores::kSettingsFileName, configuredSettings());
        app::AppModel model(env.make());
        AboutSettings about(model, services().openURL);
        EXPECT_NE(about.findChild<QWidget*>(QStringLiteral("supportUnconfigured")), nullptr) << address;
        EXPECT_TRUE(about.findChildren<QPushButton*>(QStringLiteral("supportAmount")).isEmpty()) << address;
    }
}

}  // namespace
}  // namespace tovra::test
