/*
 * Checks the sidebar's storage card and the scan toolbar against a fake disk reading and a fake
 * scanner. The card takes its name from the volume name or, without one, the volume path, shows
 * the used share as its bar and a "free of" line in plain text, and uses a dash for any missing
 * figure. It is hidden when there is no reading, tints its bar orange while the disk is low, and
 * goes back to the accent colour after a new reading through monitorTick(). The toolbar swaps its
 * scan button for a fixed-width progress bar and cancel button while a scan runs. It keeps its
 * width, and so the search field's place, in English and Turkish.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

#include "app/model/AppModel.hpp"
#include "app/shell/ElidedLabel.hpp"
#include "app/shell/MainWindow.hpp"
#include "app/shell/ScanToolbar.hpp"
#include "app/shell/SidebarStorage.hpp"
#include "app/shell/Tints.hpp"
#include "tests/app/shell/support/ShellFixture.hpp"
#include "tests/app/support/views/QtPrinters.hpp"

namespace tovra::test {
namespace {

using app::AppModel;
using app::ScanToolbar;
using app::SidebarStorage;

class StorageTest : public ShellFixture {};

TEST_F(StorageTest, TheCardShowsNameBarAndSpaceOfTheReading) {
    struct Row {
        const char* what;
        std::optional<DiskMetrics> disk;
        const char* name;
        double bar;
        const char* space;
    };
    // The base reading is 50 GB free of 500 GB with the name cleared, so "/home" shows; each
    // variant copies it and drops one field.
    DiskMetrics unnamed = diskReading(500'000'000'000, 50'000'000'000);
    unnamed.volumeName.reset();
    DiskMetrics named = unnamed;
    named.volumeName = "data";
    DiskMetrics noFree = unnamed;
    noFree.availableCapacity.reset();
    DiskMetrics noTotal = unnamed;
    noTotal.totalCapacity.reset();
    // The bar is value over maximum, so 50 free of 500 gives 1 - 50/500 = 0.9 used; any missing
    // figure leaves the bar at 0 and puts a dash in that place.
    const Row rows[] = {
        {"available only, no name", unnamed, "/home", 0.9, "50 GB free of 500 GB"},
        {"a named volume", named, "data", 0.9, "50 GB free of 500 GB"},
        {"no free figure", noFree, "/home", 0, "— free of 500 GB"},
        {"no total", noTotal, "/home", 0, "50 GB free of —"},
    };
    for (const auto& row : rows) {
        env.disk = row.disk;
        const auto model = makeModel();
        SidebarStorage storage(*model);
        EXPECT_FALSE(storage.isHidden()) << row.what;
        EXPECT_EQ(storage.nameLabel().text(), QString::fromLatin1(row.name)) << row.what;
        EXPECT_DOUBLE_EQ(static_cast<double>(storage.bar().value()) / storage.bar().maximum(), row.bar)
            << row.what;
        EXPECT_EQ(storage.spaceLabel().text(), QString::fromUtf8(row.space)) << row.what;
        // Plain text shows a volume name that holds markup characters as written instead of
        // reading it as rich text.
        EXPECT_EQ(storage.spaceLabel().textFormat(), Qt::PlainText);
    }
}

TEST_F(StorageTest, ALongVolumeNameIsElidedAndLeavesTheSidebarItsWidth) {
    // A mount folder's name may be 255 characters long.
    DiskMetrics disk = diskReading(500'000'000'000, 50'000'000'000);
    disk.volumeName.reset();
    // The path is 9 + 255 = 264 characters, far wider than the 230-pixel card below.
    disk.volumePath = "/media/u/" + std::string(255, 'w');
    env.disk = disk;
    const auto model = makeModel();
    SidebarStorage storage(*model);
    storage.resize(230, storage.sizeHint().height());
    // The minimum width staying within 230 means the name cannot force the sidebar wider; the
    // shown text ends with an ellipsis while the accessible name keeps the full path.
    EXPECT_LE(storage.minimumSizeHint().width(), 230);
    EXPECT_TRUE(storage.nameLabel().shownText().contains(QChar(0x2026)))
        << storage.nameLabel().shownText().toStdString();
    EXPECT_EQ(storage.nameLabel().accessibleName(), QString::fromStdString(disk.volumePath));
}

TEST_F(StorageTest, NoReadingNoCard) {
    env.disk.reset();
    const auto model = makeModel();
    SidebarStorage storage(*model);
    EXPECT_TRUE(storage.isHidden());
}

TEST_F(StorageTest, ALowDiskTurnsTheBarOrangeUntilItIsNoLongerLow) {
    // 1 GB free of 500 GB is 0.2% free, which the model counts as low.
    env.disk = diskReading(500'000'000'000, 1'000'000'000);
    const auto model = makeModel();
    ASSERT_TRUE(model->isDiskLow());
    SidebarStorage storage(*model);
    const auto barColour = [&] { return storage.bar().palette().color(QPalette::Highlight); };
    EXPECT_EQ(barColour(), app::tintColor(app::NamedTint::orange));
    // The dynamic property mirrors the low state alongside the bar colour.
    EXPECT_TRUE(storage.property("low").toBool());

    env.disk = diskReading(500'000'000'000, 400'000'000'000);
    // 400 GB free is no longer low; monitorTick() takes the new reading and settle() lets the card
    // repaint.
    model->monitorTick();
    settle();
    ASSERT_FALSE(model->isDiskLow());
    EXPECT_EQ(barColour(), app::accentColor());
    EXPECT_FALSE(storage.property("low").toBool());
}

class ToolbarTest : public ShellFixture {};

TEST_F(ToolbarTest, ScanButtonWhileIdleProgressAndCancelWhileScanning) {
    const auto model = makeModel();
    ScanToolbar toolbar(*model);
    toolbar.show();
    auto* scan = toolbar.findChild<QAbstractButton*>(QStringLiteral("scanButton"));
    auto* progress = toolbar.findChild<QProgressBar*>(QStringLiteral("scanProgress"));
    auto* cancel = toolbar.findChild<QAbstractButton*>(QStringLiteral("cancelScanButton"));
    EXPECT_TRUE(scan->isVisible());
    EXPECT_FALSE(progress->isVisible());
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_EQ(scan->text(), QStringLiteral("Scan"));
    EXPECT_FALSE(scan->toolTip().isEmpty());

    // Cancel with no scan running does nothing.
    ScanToolbar::cancelScan(*model);
    // With no scan running, cancelScan() leaves the scanner's stop flag unset.
    EXPECT_FALSE(env.scans->lastScanStopped());

    scan->click();
    // The scan has to be running before settle(), otherwise the toolbar could still be in its idle
    // layout.
    ASSERT_TRUE(env.scans->waitUntilRunning());
    settle();
    EXPECT_FALSE(scan->isVisible());
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->width(), ScanToolbar::kProgressWidth);
    EXPECT_EQ(progress->accessibleName(), QStringLiteral("Scan progress"));
    // Before any report the bar shows 0 of 11; after report(11, 11) it is full.
    EXPECT_EQ(std::pair(progress->value(), progress->maximum()), std::pair(0, 11));
    ASSERT_TRUE(env.scans->report(11, 11));
    settle();
    EXPECT_EQ(std::pair(progress->value(), progress->maximum()), std::pair(11, 11));

    cancel->click();
    ASSERT_TRUE(waitFor(*model, &AppModel::scanStateChanged));
    // Cancelling stops the scan but keeps its session, marked as cancelled.
    EXPECT_TRUE(env.scans->lastScanStopped());
    ASSERT_TRUE(model->session().has_value());
    EXPECT_TRUE(model->session()->cancelled);
    settle();
    EXPECT_TRUE(scan->isVisible());
    EXPECT_FALSE(cancel->isVisible());
}

TEST_F(ToolbarTest, TheToolbarKeepsItsWidthWhileScanningSoTheSearchFieldStays) {
    // English and Turkish labels differ in length, so both must leave the width unchanged.
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::tr}) {
        AppSettings settings = configuredSettings();
        settings.language = language;
        const auto model = makeModel(std::nullopt, settings);
        app::MainWindow window(*model, [] { return false; });
        window.resize(app::MainWindow::kPreferredSize);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        settle();
        auto* toolbar = window.findChild<ScanToolbar*>();
        ASSERT_NE(toolbar, nullptr);
        const int idleWidth = toolbar->width();
        // The search field's offset inside the window is recorded while idle, to compare once the
        // scan is running.
        const QPoint idleSearch = window.searchField().mapTo(&window, QPoint());

        model->startScan();
        ASSERT_TRUE(env.scans->waitUntilRunning());
        settle();
        auto* progress = toolbar->findChild<QProgressBar*>(QStringLiteral("scanProgress"));
        auto* cancel = toolbar->findChild<QAbstractButton*>(QStringLiteral("cancelScanButton"));
        ASSERT_TRUE(cancel->isVisible());
        EXPECT_EQ(toolbar->width(), idleWidth) << storedText(language);
        EXPECT_EQ(window.searchField().mapTo(&window, QPoint()), idleSearch) << storedText(language);
        EXPECT_EQ(progress->width(), ScanToolbar::kProgressWidth);
        // The cancel button keeps its natural width, and the progress bar keeps its fixed width.
        EXPECT_EQ(cancel->width(), cancel->sizeHint().width()) << "its natural width";

        model->cancelScan();
        ASSERT_TRUE(waitFor(*model, &AppModel::scanStateChanged));
        settle();
        // After the cancel the idle layout returns at the same width.
        EXPECT_EQ(toolbar->width(), idleWidth);
    }
}

}  // namespace
}  // namespace tovra::test
