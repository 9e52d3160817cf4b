/*
 * Renders shell windows in every look that allLooks() yields and saves each picture under the
 * "shell" area. modelFor applies a look, sets the fake disk reading to nearly full or roomy, and
 * builds a model over three findings whose reclaimable estimates equal their sizes. The main
 * window is shot idle and during a scan, and again with very long and right-to-left volume names
 * through shootWithVolume. The update dialog is shot in each of its states, the tray popup plain
 * and with keyboard focus, and the whole desktop with the tray icon and its popup open. Each
 * picture waits for exposure and settle() before it is saved.
 */
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <gtest/gtest.h>

#include "app/model/AppModel.hpp"
#include "app/shell/MainWindow.hpp"
#include "app/shell/MenuBarView.hpp"
#include "app/shell/MenuRow.hpp"
#include "app/shell/TrayController.hpp"
#include "app/shell/UpdateDialog.hpp"
#include "tests/app/shell/support/ShellFixture.hpp"

namespace tovra::test {
namespace {

using app::MainWindow;
using app::TrayController;

// The area every screenshot in this file is saved under, passed to each saveScreenshot call.
const QString kArea = QStringLiteral("shell");

class ScreenshotsOfTheShell : public ShellFixture {
protected:
    /// A model in the look's language over a session of a few findings and a disk that is nearly full
    /// when `low`.
    std::unique_ptr<app::AppModel> modelFor(const Look& look, bool low) {
        applyLook(look);
        // The second figure is the free space: low leaves 9.4 GB free of about 500.1 GB, under 2%,
        // while the roomy reading leaves 187.3 GB free, about 37%.
        env.disk =
            low ? diskReading(500'107'862'016, 9'400'000'000) : diskReading(500'107'862'016, 187'300'000'000);
        env.disk->volumePath = "/home";
        AppSettings settings = configuredSettings();
        settings.language = look.language;
        std::vector findings{sampleFinding("node_modules", FindingCategory::nodeModules, 3'200'000'000),
                             sampleFinding("DerivedData", FindingCategory::xcodeDerivedData, 12'800'000'000),
                             sampleFinding("pip", FindingCategory::packageCache, 740'000'000)};
        for (Finding& finding : findings) {
            // Setting the estimate to the allocated size makes every finding count in full, so the
            // three add up to 3.2 + 12.8 + 0.74 = 16.74 GB reclaimable.
            finding.size.estimatedReclaimableBytes = finding.size.allocatedBytes;
        }
        return makeModel(findings, settings);
    }

    /// The main window with the reading's volume named `volumeName` (and at `volumePath`, when given).
    void shootWithVolume(const std::string& volumeName, const std::optional<std::string>& volumePath,
                         const QString& name) {
        // Each look builds its own model, because modelFor applies the look and takes its language
        // into the settings.
        for (const auto& look : allLooks()) {
            const auto model = modelFor(look, false);
            // The reading is copied, renamed and written back before monitorTick(), so the model
            // picks up the changed name and path.
            DiskMetrics disk = *env.disk;
            disk.volumeName = volumeName;
            // With no path given, value_or keeps the "/home" that modelFor set.
            disk.volumePath = volumePath.value_or(disk.volumePath);
            env.disk = disk;
            model->monitorTick();
            MainWindow window(*model, [] { return true; });
            window.resize(MainWindow::kPreferredSize);
            window.show();
            // Waiting for exposure makes sure the window has been mapped and drawn before it is
            // grabbed.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            settle();
            EXPECT_TRUE(saveScreenshot(window, kArea, name, look)) << look.suffix().toStdString();
        }
    }
};

TEST_F(ScreenshotsOfTheShell, MainWindow) {
    for (const auto& look : allLooks()) {
        const auto model = modelFor(look, false);
        MainWindow window(*model, [] { return true; });
        window.resize(MainWindow::kPreferredSize);
        // The sidebar page and focused finding are set before show(), so the first paint already
        // has them.
        model->setSidebar(app::SidebarItem::recommendations);
        model->setFocusedFindingID("DerivedData");
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        settle();
        EXPECT_TRUE(saveScreenshot(window, kArea, QStringLiteral("main-window"), look))
            << look.suffix().toStdString();
        // While a scan runs: the toolbar keeps its size and the search field its place.
        model->startScan();
        // The scan must be running before report() can feed its progress; report(4, 11) shows 4 of
        // 11 steps in the toolbar.
        ASSERT_TRUE(env.scans->waitUntilRunning());
        ASSERT_TRUE(env.scans->report(4, 11));
        settle();
        EXPECT_TRUE(saveScreenshot(window, kArea, QStringLiteral("main-window-scanning"), look))
            << look.suffix().toStdString();
        // Releasing the scan and waiting for the state change ends the scan before the window and
        // model are destroyed at the end of the iteration.
        env.scans->release();
        ASSERT_TRUE(waitFor(*model, &app::AppModel::scanStateChanged));
    }
}

// The sidebar's storage card for a volume on a mount folder whose name is long.
TEST_F(ScreenshotsOfTheShell, MainWindowWithALongVolumeName) {
    // The name is 25 + 200 + 4 = 229 characters long; with no path given, the path stays "/home".
    shootWithVolume("Backups of every project-" + std::string(200, 'w') + "-end", std::nullopt,
                    QStringLiteral("main-window-long-volume-name"));
}

// The sidebar's storage card for a volume named in Hebrew: the name reads right to left in its place.
TEST_F(ScreenshotsOfTheShell, MainWindowWithARightToLeftVolumeName) {
    const std::string name = "\u05D2\u05D9\u05D1\u05D5\u05D9 2";
    // The path is built from the same name, so the volume's path reads right to left as well.
    shootWithVolume(name, "/" + name, QStringLiteral("main-window-right-to-left-volume-name"));
}

TEST_F(ScreenshotsOfTheShell, UpdateDialog) {
    // The third line of each note is a long link with no space in it, which the dialog has to wrap
    // instead of widening.
    const app::AvailableUpdate update{
        QStringLiteral("1.4.0"), QUrl(QStringLiteral("https://tovra.example/download")),
        QStringLiteral("Faster scans of large node_modules folders.\nThe history page remembers its place.\n"
                       "A very long word from the feed wraps: "
                       "https://tovra.example/releases/1.4.0/notes/aVeryLongPathWithoutAnySpaceInIt"),
        QStringLiteral("Büyük node_modules klasörlerinde daha hızlı tarama.\n"
                       "Geçmiş sayfası yerini hatırlıyor.\n"
                       "Kaynaktan gelen çok uzun bir sözcük kaydırılır: "
                       "https://tovra.example/releases/1.4.0/notes/aVeryLongPathWithoutAnySpaceInIt")};
    struct Shot {
        std::optional<app::AvailableUpdate> update;
        std::optional<app::UpdateFailure> failure;
        QString name;
    };
    // One shot offers an update, one has neither update nor failure (up to date), and three cover
    // the three failure kinds.
    const Shot shots[] = {
        {update, std::nullopt, QStringLiteral("update-available")},
        {std::nullopt, std::nullopt, QStringLiteral("update-up-to-date")},
        {std::nullopt, app::UpdateFailure::unreachable, QStringLiteral("update-failed")},
        {std::nullopt, app::UpdateFailure::rejected, QStringLiteral("update-failed-rejected")},
        {std::nullopt, app::UpdateFailure::timedOut, QStringLiteral("update-failed-timeout")}};
    for (const auto& look : allLooks()) {
        applyLook(look);
        for (const Shot& shot : shots) {
            app::UpdateDialog dialog(shot.update, shot.failure, QStringLiteral("1.3.2"), {});
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            settle();
            EXPECT_TRUE(saveScreenshot(dialog, kArea, shot.name, look)) << look.suffix().toStdString();
        }
        // The checking state has its own constructor tag and no update or failure, so it is shot
        // outside the loop.
        app::UpdateDialog checking(app::UpdateDialog::Checking{});
        checking.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&checking));
        settle();
        EXPECT_TRUE(saveScreenshot(checking, kArea, QStringLiteral("update-checking"), look))
            << look.suffix().toStdString();
    }
}

TEST_F(ScreenshotsOfTheShell, TrayPopup) {
    for (const auto& look : allLooks()) {
        const auto model = modelFor(look, true);
        app::MenuBarView popup(*model, nullptr);
        popup.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
        settle();
        EXPECT_TRUE(saveScreenshot(popup, kArea, QStringLiteral("tray-popup"), look))
            << look.suffix().toStdString();
        // The keyboard's focus on the Quit row: a ring, not the pointer's wash.
        popup.quitRow().setFocus(Qt::TabFocusReason);
        settle();
        EXPECT_TRUE(saveScreenshot(popup, kArea, QStringLiteral("tray-popup-focus"), look))
            << look.suffix().toStdString();
    }
}

TEST_F(ScreenshotsOfTheShell, TrayIconOnTheDesktop) {
    // The test stops early with a hint when no tray appears within 5 s, since the icon and the
    // desktop shot both need one.
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 5'000))
        << "no system tray on this display (with-display --tray starts one)";
    const Look look{};
    const auto model = modelFor(look, false);
    MainWindow window(*model, [] { return true; });
    // A fixed geometry puts the window in the same place in every desktop picture.
    window.setGeometry(40, 60, 1100, 720);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Activating the tray brings the main window forward.
    TrayController tray(*model, [&] { window.bringForward(); });
    tray.show();
    // The tray embeds the icon a moment after it is shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray.icon().geometry().left() > 0; }, 5'000))
        << "icon at " << tray.icon().geometry().x() << ", " << tray.icon().geometry().y();
    // The popup is anchored to the icon's rectangle; the null point means no click position is
    // used.
    tray.togglePopup(tray.icon().geometry(), QPoint());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tray.popup()));
    // The 300 ms pause gives the popup time to be drawn before the whole screen (window 0) is
    // grabbed.
    QTest::qWait(300);
    const QImage desktop = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    EXPECT_TRUE(saveScreenshot(desktop, kArea, QStringLiteral("desktop"), look));
    // Closing the popup means it does not outlive the window and model it shows.
    tray.popup().close();
}

}  // namespace
}  // namespace tovra::test
