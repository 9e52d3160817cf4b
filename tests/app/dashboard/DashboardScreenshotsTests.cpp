/*
 * Renders dashboard views for every look from allLooks() and saves each as a screenshot in the
 * dashboard area; most checks are that each save succeeds. Each test first stores the data a view
 * reads, through env and the fixture: a session, a disk reading or damaged files. Then, for each
 * look, it applies the look, builds a settings model in that look's language and constructs the
 * view. It shows the view at a fixed size, clicks any control that opens a section, waits with
 * settle() and saves. SharedSpring stays disabled for the whole test and is re-enabled before the
 * base teardown runs.
 */
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <gtest/gtest.h>

#include "app/dashboard/OnboardingView.hpp"
#include "app/dashboard/SummaryView.hpp"
#include "app/shell/SharedSpring.hpp"
#include "tests/app/dashboard/support/DashboardFixture.hpp"

namespace tovra::test {
namespace {

// Area name passed to every saveScreenshot and screenshotPath call in this file.
const QString kArea = QStringLiteral("dashboard");
// Size of a full page; the hero, store-not-looked-through, set-aside and onboarding shots use
// other sizes, and the first three keep this width with heights of 760 or 900.
constexpr QSize kPageSize{1000, 1180};

class ScreenshotsOfTheDashboard : public DashboardFixture {
protected:
    // SharedSpring is off from here until TearDown, which turns it back on before handing over to
    // DashboardFixture::TearDown.
    void SetUp() override { app::SharedSpring::setEnabled(false); }
    void TearDown() override {
        app::SharedSpring::setEnabled(true);
        DashboardFixture::TearDown();
    }

    // Returns configuredSettings() with only the language replaced by the look's, so every shot of
    // one look reads the same settings.
    [[nodiscard]] AppSettings settingsIn(const Look& look) const {
        AppSettings settings = configuredSettings();
        settings.language = look.language;
        return settings;
    }

    /// The storage card with its measurement shown, for a volume of this name and path.
    void shootStorageMeasurement(const std::string& volumeName, const std::string& volumePath,
                                 const QString& name) {
        // One fixed reading stamped with env.now; only the volume's name and path differ between
        // the callers of this helper.
        DiskMetrics disk = diskReading(500'100'000'000, 182'400'000'000, env.now);
        disk.volumePath = volumePath;
        disk.volumeName = volumeName;
        env.disk = disk;
        // The session is stored once, before the loop, so every look shows the same findings.
        storeSession(dashboardFindings());
        for (const auto& look : allLooks()) {
            applyLook(look);
            const auto model = makeSettingsModel(settingsIn(look));
            app::SummaryView view(*model, activation);
            showAt(view, kPageSize);
            // Clicks the first tool button inside diskMeasurement and settles, then saves only the
            // storageCard child rather than the whole page.
            auto& measurement = child<QWidget>(view, QStringLiteral("diskMeasurement"));
            measurement.findChild<QToolButton*>()->click();
            settle();
            EXPECT_TRUE(
                saveScreenshot(child<QWidget>(view, QStringLiteral("storageCard")), kArea, name, look));
        }
    }
};

TEST_F(ScreenshotsOfTheDashboard, HeroAndCards) {
    for (const auto& look : allLooks()) {
        applyLook(look);
        {
            // Scoped block: this model and view are destroyed before the cards page is built, and
            // the hero is shot before this iteration stores any session or disk reading.
            const auto model = makeSettingsModel(settingsIn(look));
            app::SummaryView view(*model, activation);
            showAt(view, {kPageSize.width(), 760});
            EXPECT_TRUE(saveScreenshot(view, kArea, QStringLiteral("hero"), look));
        }
        // env.access is false only while the cards page is built and shot; it is set back to true
        // at the end of the iteration.
        env.access = false;
        // The same disk reading as the storage measurement shots, on a volume named home mounted
        // at /home.
        DiskMetrics disk = diskReading(500'100'000'000, 182'400'000'000, env.now);
        disk.volumePath = "/home";
        disk.volumeName = "home";
        env.disk = disk;
        storeSession(dashboardFindings(), 12);
        const auto model = makeSettingsModel(settingsIn(look));
        app::SummaryView view(*model, activation);
        showAt(view, kPageSize);
        EXPECT_TRUE(saveScreenshot(view, kArea, QStringLiteral("cards"), look));
        // Only the default look, Look{}, also gets a double-density image.
        if (look == Look{}) {
            // The same page at twice the pixel density: text, symbols and bars drawn for that density.
            QImage sharp(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
            sharp.setDevicePixelRatio(2);
            sharp.fill(Qt::transparent);
            view.render(&sharp);
            // Saved next to the cards screenshot, with -x2 put in front of .png.
            QString path = screenshotPath(kArea, QStringLiteral("cards"), look);
            path.replace(QStringLiteral(".png"), QStringLiteral("-x2.png"));
            EXPECT_TRUE(sharp.save(path)) << path.toStdString();
        }
        env.access = true;
        // Removing the session file leaves the data folder without a session, so the next look's
        // hero shot again starts without one.
        std::filesystem::remove(env.dataFolder + "/" + app::AppStores::kSessionFileName);
    }
}

// The status card with its issues shown: one names a folder, one is a megabyte of one word.
TEST_F(ScreenshotsOfTheDashboard, StatusCardWithItsIssuesShown) {
    // Both issues below are appended to this one session, which is stored once for all looks.
    ScanSession session = sampleSession(dashboardFindings(), 1);
    for (const std::string& message :
         {std::string("Could not read /srv/shared/projects"), "/home/user/" + std::string(1'000'000, 'x')}) {
        ScanIssue issue;
        issue.adapterID = "files";
        issue.message = LocalizedText{message, {}};
        session.issues.push_back(issue);
    }
    store(app::AppStores::kSessionFileName, session);
    for (const auto& look : allLooks()) {
        applyLook(look);
        const auto model = makeSettingsModel(settingsIn(look));
        app::SummaryView view(*model, activation);
        showAt(view, kPageSize);
        auto* card = view.findChild<QWidget*>(QStringLiteral("statusCard"));
        // ASSERT ends the test here if the card is absent, before it is dereferenced.
        ASSERT_NE(card, nullptr);
        // Clicks the card's tool button looked up with an empty name, then settles before the card
        // alone is saved.
        child<QToolButton>(*card, QString()).click();
        settle();
        EXPECT_TRUE(saveScreenshot(*card, kArea, QStringLiteral("status-issues"), look));
    }
}

// While a store of the user's is not looked through, the suggested card reads nothing and says why.
TEST_F(ScreenshotsOfTheDashboard, CardsWhileAStoreIsNotLookedThrough) {
    // Every finding is made analyze-only and gets one uncertainty text, a key whose single
    // argument is the .thunderbird folder under env.home.
    std::vector<Finding> findings = dashboardFindings();
    for (Finding& finding : findings) {
        finding.operation = OperationKind::analyzeOnly;
        finding.uncertainty.push_back(LocalizedText{"policy.denied.storeNotLookedThrough.foldersAndLinks",
                                                    {env.home + "/.thunderbird"}});
    }
    storeSession(findings);
    for (const auto& look : allLooks()) {
        applyLook(look);
        const auto model = makeSettingsModel(settingsIn(look));
        app::SummaryView view(*model, activation);
        showAt(view, {kPageSize.width(), 760});
        EXPECT_TRUE(saveScreenshot(view, kArea, QStringLiteral("cards-store-not-looked-through"), look));
    }
}

// The storage card's measurement shown, for a volume on a mount folder with a long name.
TEST_F(ScreenshotsOfTheDashboard, StorageMeasurementOfALongVolumePath) {
    // The volume name holds the U+202E control character, and the mount path under /media/user/ is
    // a run of 60 w's, then -backup-, then 60 v's.
    shootStorageMeasurement("backup\u202Egpj",
                            "/media/user/" + std::string(60, 'w') + "-backup-" + std::string(60, 'v'),
                            QStringLiteral("storage-long-volume-path"));
}

// The storage card's measurement for a volume named in Hebrew and mounted on a folder of that name:
// the name, the brackets and the path each in their places.
TEST_F(ScreenshotsOfTheDashboard, StorageMeasurementOfARightToLeftVolume) {
    // Hebrew letters followed by a space and 2; the same string is also the mount folder directly
    // under the root.
    const std::string name = "\u05D2\u05D9\u05D1\u05D5\u05D9 2";
    shootStorageMeasurement(name, "/" + name, QStringLiteral("storage-right-to-left-volume"));
}

TEST_F(ScreenshotsOfTheDashboard, DamagedFilesKeptAside) {
    for (const auto& look : allLooks()) {
        applyLook(look);
        // Both files are overwritten with a lone opening brace, which is not a complete JSON
        // document, on every look, so each new model meets both damaged files.
        for (const char* name : {app::AppStores::kSessionFileName, "history.json"}) {
            writeFile(env.dataFolder + "/" + name, "{");
        }
        const auto model = makeSettingsModel(settingsIn(look));
        // The model must list exactly two set-aside files before the view is built; ASSERT ends
        // the test otherwise.
        ASSERT_EQ(model->setAsideFiles().size(), 2u);
        app::SummaryView view(*model, activation);
        showAt(view, {kPageSize.width(), 900});
        EXPECT_TRUE(saveScreenshot(view, kArea, QStringLiteral("set-aside"), look));
    }
}

TEST_F(ScreenshotsOfTheDashboard, OnboardingSteps) {
    for (const auto& look : allLooks()) {
        applyLook(look);
        AppSettings settings = settingsIn(look);
        // Onboarding is marked not completed with two selected roots under env.home, and
        // env.access stays false until this look's steps are all shot.
        settings.onboardingCompleted = false;
        settings.selectedRoots = {env.home + "/Projects", env.home + "/Downloads"};
        env.access = false;
        const auto model = makeSettingsModel(settings);
        app::OnboardingView view(*model, services());
        view.show();
        // The window must be exposed before the first shot, or the test stops.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        settle();
        // Steps 0 through kLastStep inclusive are saved as onboarding-1 to
        // onboarding-(kLastStep+1); next() runs after every shot, the last one included.
        for (int step = 0; step <= app::OnboardingView::kLastStep; ++step) {
            settle();
            EXPECT_TRUE(saveScreenshot(view, kArea, QStringLiteral("onboarding-%1").arg(step + 1), look));
            view.next();
        }
        env.access = true;
    }
}

}  // namespace
}  // namespace tovra::test
