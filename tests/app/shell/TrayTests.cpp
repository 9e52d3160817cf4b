/*
 * Checks the tray controller and its popup. The application icon comes from the icon theme under
 * the application's id when one is installed, and otherwise from a painted tile; a low disk always
 * uses the painted tile. Each opening of the popup or context menu reads the disk once, and the
 * menu mirrors the popup's free-space line and rows. The popup's gauge, low badge and status lines
 * follow the reading, the session and the scan. Menu rows highlight only when enabled, answer
 * Return, Enter and Space, and show a focus ring only when focus comes from the keyboard.
 * OwnIconTheme changes Qt's process-wide theme settings for its lifetime and restores them when
 * destroyed.
 */
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTest>
#include <gtest/gtest.h>

#include "app/model/AppModel.hpp"
#include "app/shell/CapacityGauge.hpp"
#include "app/shell/MenuBarView.hpp"
#include "app/shell/MenuRow.hpp"
#include "app/shell/Pill.hpp"
#include "app/shell/Tints.hpp"
#include "app/shell/TrayController.hpp"
#include "support/TestSupport.hpp"
#include "tests/app/shell/support/ShellFixture.hpp"
#include "tests/app/support/views/QtPrinters.hpp"

namespace tovra::test {
namespace {

using app::AppModel;
using app::MenuBarView;
using app::MenuRow;
using app::TrayController;

class TrayTest : public ShellFixture {};

/// An icon theme in a folder of its own holding one scalable icon, for as long as it lives.
class OwnIconTheme {
public:
    // The current process-wide search paths and theme name are saved before being replaced, so the
    // destructor can put them back for later tests.
    OwnIconTheme() : searchPaths_(QIcon::themeSearchPaths()), themeName_(QIcon::themeName()) {
        QIcon::setThemeSearchPaths({QString::fromStdString(dir_ / "icons")});
        QIcon::setThemeName(QStringLiteral("hicolor"));
    }
    ~OwnIconTheme() {
        QIcon::setThemeSearchPaths(searchPaths_);
        QIcon::setThemeName(themeName_);
    }
    // Copying is deleted so the saved settings are restored exactly once.
    OwnIconTheme(const OwnIconTheme&) = delete;
    OwnIconTheme& operator=(const OwnIconTheme&) = delete;

    void addIcon(const std::string& name, const std::string& svg) const {
        // The index declares a single scalable directory that serves any size from 8 to 512, so
        // the one SVG answers every request.
        test::writeFile(dir_ / "icons/hicolor/index.theme",
                        "[Icon Theme]\nName=Hicolor\nDirectories=scalable/apps\n\n"
                        "[scalable/apps]\nSize=128\nMinSize=8\nMaxSize=512\nType=Scalable\n");
        test::writeFile(dir_ / ("icons/hicolor/scalable/apps/" + name + ".svg"), svg);
        // Qt keeps what it read of the theme until its search paths are set again.
        QIcon::setThemeSearchPaths(QIcon::themeSearchPaths());
    }

private:
    // Holds the theme's files for as long as the object lives.
    test::TempDir dir_;
    QStringList searchPaths_;
    QString themeName_;
};

QColor centreOf(const QIcon& icon) {
    // The colour at the middle of a 64×64 rendering of the icon.
    return icon.pixmap(64, 64).toImage().pixelColor(32, 32);
}

TEST(ApplicationIcon, IsTheIconThemesAppIconWhenInstalledElseThePaintedTile) {
    const OwnIconTheme theme;
    // Not installed: the painted drive tile, blue around the drive.
    const QIcon painted = TrayController::applicationIcon();
    EXPECT_TRUE(painted.name().isEmpty());
    // The pixel at (12, 32) lies on the tile beside the drive, so it must be strongly blue with
    // little red.
    const QColor tile = painted.pixmap(64, 64).toImage().pixelColor(12, 32);
    EXPECT_GT(tile.blue(), 200) << tile.name().toStdString();
    EXPECT_LT(tile.red(), 60) << tile.name().toStdString();

    // Installed: the theme's icon by the application's id, for the windows and the tray alike.
    theme.addIcon("app.tovra.Tovra", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">)"
                                     R"(<rect width="16" height="16" fill="#ff0000"/></svg>)");
    // Once the theme holds the icon, both the window icon and the normal tray icon use it by name
    // and draw the theme's red square.
    for (const QIcon& icon : {TrayController::applicationIcon(), TrayController::trayIcon(false)}) {
        EXPECT_EQ(icon.name(), QStringLiteral("app.tovra.Tovra"));
        EXPECT_EQ(centreOf(icon), QColor(Qt::red));
    }
    // A low disk keeps the painted orange tile.
    EXPECT_TRUE(TrayController::trayIcon(true).name().isEmpty());
    EXPECT_NE(centreOf(TrayController::trayIcon(true)), QColor(Qt::red));
}

TEST(ApplicationIcon, TheInstalledIconIsTheDriveOnTheBlueTile) {
    // The installed SVG is rendered at 128×128 onto a transparent image, so areas outside the tile
    // stay clear.
    QSvgRenderer svg(QStringLiteral(TOVRA_APP_ICON));
    ASSERT_TRUE(svg.isValid());
    QImage drawn(128, 128, QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    svg.render(&painter);
    painter.end();
    const QColor blue = app::tintColor(app::NamedTint::blue, app::ColorScheme::light);
    // Two colours count as near when each channel is within 40.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
               std::abs(a.blue() - b.blue()) < 40;
    };
    // The tile's lower half in its colour, the drive's edge white, the corner outside the tile clear.
    EXPECT_TRUE(near(drawn.pixelColor(20, 100), blue)) << drawn.pixelColor(20, 100).name().toStdString();
    EXPECT_TRUE(near(drawn.pixelColor(46, 70), Qt::white)) << drawn.pixelColor(46, 70).name().toStdString();
    EXPECT_LT(drawn.pixelColor(1, 1).alpha(), 40);
}

TEST_F(TrayTest, EveryOpeningOfThePopupOrTheMenuReadsTheDiskOnce) {
    const auto model = makeModel();
    int opened = 0;
    TrayController tray(*model, [&] { ++opened; });
    // With the baseline taken here, opening at a point adds one read, the second toggle closes
    // without reading, opening at the icon rectangle adds a second and the menu's aboutToShow a
    // third.
    const int atStart = env.diskReads;

    tray.togglePopup(std::nullopt, QPoint(100, 100));
    EXPECT_TRUE(tray.popup().isVisible());
    EXPECT_EQ(env.diskReads, atStart + 1);
    tray.togglePopup(std::nullopt, QPoint(100, 100));
    EXPECT_FALSE(tray.popup().isVisible());
    tray.togglePopup(QRect(300, 0, 24, 24), QPoint());
    EXPECT_EQ(env.diskReads, atStart + 2);
    tray.popup().close();

    // Emitting aboutToShow runs the menu's refresh without popping the menu up.
    emit tray.contextMenu().aboutToShow();
    EXPECT_EQ(env.diskReads, atStart + 3);
}

TEST_F(TrayTest, TheContextMenuHoldsThePopupsRows) {
    // 120 GB free of 500 GB gives the "120 GB free" text below.
    env.disk = diskReading(500'000'000'000, 120'000'000'000);
    const auto model = makeModel();
    int opened = 0;
    TrayController tray(*model, [&] { ++opened; });
    QSignalSpy ready(model.get(), &AppModel::readyToQuit);
    MenuBarView& popup = tray.popup();
    QMenu& menu = tray.contextMenu();
    emit menu.aboutToShow();

    // Actions are found by object name, so a renamed action makes the lookup return null.
    const auto action = [&](const char* name) { return menu.findChild<QAction*>(QString::fromLatin1(name)); };
    ASSERT_NE(action("trayFreeSpace"), nullptr);
    EXPECT_FALSE(action("trayFreeSpace")->isEnabled());
    EXPECT_EQ(action("trayFreeSpace")->text(), popup.findChild<QLabel*>(QStringLiteral("freeSpace"))->text());
    EXPECT_EQ(action("trayFreeSpace")->text(), QStringLiteral("120 GB free"));
    // Each menu action is paired with the popup row it mirrors, and must match that row's text and
    // enabled state.
    const std::pair<const char*, MenuRow*> rows[] = {
        {"trayOpen", &popup.openRow()}, {"trayScan", &popup.scanRow()}, {"trayQuit", &popup.quitRow()}};
    for (const auto& [name, row] : rows) {
        EXPECT_EQ(action(name)->text(), row->text()) << name;
        EXPECT_EQ(action(name)->isEnabled(), row->isEnabled()) << name;
    }

    action("trayOpen")->trigger();
    EXPECT_EQ(opened, 1);
    // Starting a scan disables both the Scan action and the Scan row, while Open and Quit stay
    // enabled.
    action("trayScan")->trigger();
    ASSERT_TRUE(env.scans->waitUntilRunning());
    settle();
    EXPECT_FALSE(action("trayScan")->isEnabled());
    EXPECT_FALSE(popup.scanRow().isEnabled());
    EXPECT_TRUE(popup.openRow().isEnabled());
    EXPECT_TRUE(popup.quitRow().isEnabled());
    // Quit during a running scan still signals readyToQuit once; release() then lets the fake scan
    // end.
    action("trayQuit")->trigger();
    EXPECT_EQ(ready.count(), 1);
    env.scans->release();
}

TEST_F(TrayTest, ThePopupHeaderFollowsTheReading) {
    struct Row {
        const char* what;
        std::optional<DiskMetrics> disk;
        bool header;
        const char* percent;
        bool low;
    };
    DiskMetrics noTotal = diskReading(500'000'000'000, 400'000'000'000);
    noTotal.totalCapacity.reset();
    // 500 MB free of 500 GB is 99.9% used, shown as 99% and low; 400 GB free is 20%; with no total
    // the header shows 0%; with no reading the gauge is hidden.
    const Row rows[] = {
        {"no reading", std::nullopt, false, "0%", false},
        {"0.999 used", diskReading(500'000'000'000, 500'000'000), true, "99%", true},
        {"a fifth used", diskReading(500'000'000'000, 400'000'000'000), true, "20%", false},
        {"no used share", noTotal, true, "0%", false},
    };
    for (const auto& row : rows) {
        env.disk = row.disk;
        const auto model = makeModel();
        ASSERT_EQ(model->isDiskLow(), row.low) << row.what;
        MenuBarView popup(*model, nullptr);
        popup.show();
        settle();
        EXPECT_EQ(popup.gauge().isVisible(), row.header) << row.what;
        EXPECT_EQ(popup.gauge().label(), QString::fromLatin1(row.percent)) << row.what;
        EXPECT_EQ(popup.findChild<app::Pill*>(QStringLiteral("lowDiskBadge"))->isVisible(), row.low)
            << row.what;
        // The tint is checked only when the header shows: orange on a low disk, otherwise the
        // accent colour.
        if (row.header) {
            EXPECT_EQ(popup.gauge().tint(),
                      row.low ? app::tintColor(app::NamedTint::orange) : app::accentColor())
                << row.what;
        }
    }
}

TEST_F(TrayTest, ThePopupStatusShowsTheScanOrWhatTheLastOneFound) {
    const auto lines = [](const MenuBarView& popup) {
        // The visibility of the scanning line, the recommended line and the last-scan line, in
        // that order.
        return std::tuple{popup.findChild<QWidget*>(QStringLiteral("scanStatus"))->isVisible(),
                          popup.findChild<QWidget*>(QStringLiteral("recommendedLine"))->isVisible(),
                          popup.findChild<QWidget*>(QStringLiteral("lastScanStatus"))->isVisible()};
    };
    {
        // A model with no findings list has no session, so all three lines are hidden.
        const auto model = makeModel();
        MenuBarView popup(*model, nullptr);
        popup.show();
        EXPECT_EQ(lines(popup), std::tuple(false, false, false)) << "no session";
    }
    {
        // An empty list gives a session with nothing to recommend, so only the last-scan line
        // shows.
        const auto model = makeModel(std::vector<Finding>{});
        MenuBarView popup(*model, nullptr);
        popup.show();
        EXPECT_EQ(lines(popup), std::tuple(false, false, true)) << "nothing recommended";
    }
    // The reclaimable figures count: 2 GB and 0.5 GB of estimates on larger folders.
    std::vector findings{sampleFinding("a", FindingCategory::nodeModules, 3'000'000'000),
                         sampleFinding("b", FindingCategory::nodeModules, 900'000'000)};
    // The text sums the estimates, 2 + 0.5 = 2.5 GB, and not the sizes, which would give 3.9 GB.
    findings[0].size.estimatedReclaimableBytes = 2'000'000'000;
    findings[1].size.estimatedReclaimableBytes = 500'000'000;
    const auto model = makeModel(findings);
    MenuBarView popup(*model, nullptr);
    popup.show();
    EXPECT_EQ(lines(popup), std::tuple(false, true, true)) << "two recommended";
    EXPECT_EQ(popup.findChild<QLabel*>(QStringLiteral("recommendedText"))->text(),
              QStringLiteral("2 recommended · 2.5 GB"));

    // The scan is kept from finishing at once, so the popup can be checked mid-scan at 3 of 11.
    env.scans->finishAtOnce(false);
    model->startScan();
    ASSERT_TRUE(env.scans->waitUntilRunning());
    ASSERT_TRUE(env.scans->report(3, 11));
    settle();
    EXPECT_EQ(lines(popup), std::tuple(true, false, false)) << "scanning";
    auto* bar = popup.findChild<QProgressBar*>(QStringLiteral("menuScanProgress"));
    EXPECT_EQ(std::pair(bar->value(), bar->maximum()), std::pair(3, 11));
    env.scans->release();
}

TEST_F(TrayTest, RowsHighlightOnlyWhenTheyCanActAndAnswerTheKeyboard) {
    QWidget host;
    // Both rows are children of host and are deleted with it.
    auto* enabled = new MenuRow(QStringLiteral("power"), QStringLiteral("Quit"), &host);
    auto* disabled = new MenuRow(QStringLiteral("arrow.clockwise"), QStringLiteral("Scan"), &host);
    disabled->setEnabled(false);
    enabled->setGeometry(0, 0, 200, 28);
    disabled->setGeometry(0, 40, 200, 28);
    host.show();
    for (MenuRow* row : {enabled, disabled}) {
        // The same enter event goes to both rows; only the enabled one highlights.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(row, &enter);
    }
    EXPECT_TRUE(enabled->isHighlighted());
    EXPECT_FALSE(disabled->isHighlighted());

    QSignalSpy clicks(enabled, &MenuRow::clicked);
    QSignalSpy disabledClicks(disabled, &MenuRow::clicked);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        QTest::keyClick(enabled, key);
        QTest::keyClick(disabled, key);
    }
    QTest::mouseClick(disabled, Qt::LeftButton);
    // Each of the three keys clicks the enabled row once; the disabled row takes no key and no
    // mouse click.
    EXPECT_EQ(clicks.count(), 3);
    EXPECT_EQ(disabledClicks.count(), 0);
}

TEST_F(TrayTest, FocusIsARingThatOnlyTheKeyboardGivesAndNeverLooksHovered) {
    const auto model = makeModel();
    MenuBarView popup(*model, nullptr);
    popup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    settle();
    MenuRow* rows[] = {&popup.openRow(), &popup.scanRow(), &popup.quitRow()};
    const auto focused = [&]() -> MenuRow* {
        for (MenuRow* row : rows) {
            if (row->hasFocus()) {
                return row;
            }
        }
        return nullptr;
    };

    // A click on Scan disables its row; no focus is left behind on Quit for Space to press.
    QSignalSpy ready(model.get(), &app::AppModel::readyToQuit);
    // Clicking Scan disables its row; focus must not move on to another row, or Space would press
    // Quit.
    QTest::mouseClick(&popup.scanRow(), Qt::LeftButton);
    ASSERT_TRUE(env.scans->waitUntilRunning());
    settle();
    ASSERT_FALSE(popup.scanRow().isEnabled());
    EXPECT_EQ(focused(), nullptr);
    for (MenuRow* row : rows) {
        EXPECT_FALSE(row->isHighlighted()) << row->symbol().toStdString();
        EXPECT_FALSE(row->showsFocusRing()) << row->symbol().toStdString();
    }
    QTest::keyClick(&popup, Qt::Key_Space);
    EXPECT_EQ(ready.count(), 0);

    // Tab reaches the rows that can act; the focused one shows a ring and no hover.
    QTest::keyClick(&popup, Qt::Key_Tab);
    ASSERT_EQ(focused(), &popup.openRow());
    EXPECT_TRUE(popup.openRow().showsFocusRing());
    EXPECT_FALSE(popup.openRow().isHighlighted());
    QTest::keyClick(&popup, Qt::Key_Tab);
    ASSERT_EQ(focused(), &popup.quitRow());
    EXPECT_TRUE(popup.quitRow().showsFocusRing());
    EXPECT_FALSE(popup.quitRow().isHighlighted());
    EXPECT_FALSE(popup.openRow().showsFocusRing());
    // Releasing the fake scan lets it end before the popup and model are destroyed.
    env.scans->release();
}

}  // namespace
}  // namespace tovra::test
