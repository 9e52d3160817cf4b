/*
 * Drives the main window through its key shortcuts, search field, close handling, menus and
 * language switch, and checks what each does to the shared AppModel and to the window's own
 * widgets. Each test builds a fresh model from the fixture and a MainWindow around it. The second
 * constructor argument is a callable that reports whether a tray icon is shown. Most tests first
 * make the window active, send keys through press(), and check the model and widgets only after
 * the fixture's settle() step has run.
 */
#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/MainWindow.hpp"
#include "app/shell/RootView.hpp"
#include "app/shell/ScanToolbar.hpp"
#include "app/shell/SettingsWindow.hpp"
#include "app/shell/SheetPresenter.hpp"
#include "app/shell/SidebarModel.hpp"
#include "tests/app/shell/support/ShellFixture.hpp"
#include "tests/app/support/views/QtPrinters.hpp"

namespace tovra::test {
namespace {

using app::AppModel;
using app::MainWindow;
using app::SheetPresenter;
using app::SidebarItem;

class MainWindowTest : public ShellFixture {
protected:
    /// Shows the window and makes it the active one, so that its shortcuts fire.
    static void activate(MainWindow& window) {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    static void press(QWidget& widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&widget, key, modifiers);
        // settle() runs after every key so that changes the key made to the model reach the
        // widgets before the caller checks them.
        settle();
    }
};

TEST_F(MainWindowTest, CtrlRStartsOneScanAndDoesNothingWhileOneRuns) {
    const auto model = makeModel();
    // The callable answers that no tray icon is shown, which only matters to the close tests
    // below.
    MainWindow window(*model, [] { return false; });
    activate(window);
    ASSERT_TRUE(window.scanAction().isEnabled());

    press(window, Qt::Key_R, Qt::ControlModifier);
    // The fixture's scan double stays running until release() is called, so the window can be
    // checked while exactly one scan is in progress.
    ASSERT_TRUE(env.scans->waitUntilRunning());
    settle();
    EXPECT_EQ(env.scans->runs(), 1);
    // While a scan runs the action is disabled, and that is why the second Ctrl+R below starts
    // nothing: runs() stays at 1.
    EXPECT_FALSE(window.scanAction().isEnabled());

    press(window, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(env.scans->runs(), 1);

    // Letting the scan finish must raise scanStateChanged, after which the action is enabled
    // again.
    env.scans->release();
    ASSERT_TRUE(waitFor(*model, &AppModel::scanStateChanged));
    settle();
    EXPECT_TRUE(window.scanAction().isEnabled());
}

TEST_F(MainWindowTest, PageKeysChooseThePagesInOrder) {
    const auto model = makeModel();
    MainWindow window(*model, [] { return false; });
    activate(window);
    // Ctrl+1 to Ctrl+6 map to the sidebar items in allCases order, so this array must hold at
    // least as many keys as there are items, or keys[index++] reads past its end.
    const Qt::Key keys[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6};
    int index = 0;
    for (const SidebarItem item : allCases<SidebarItem>()) {
        press(window, keys[index++], Qt::ControlModifier);
        EXPECT_EQ(model->sidebar(), item);
    }
}

TEST_F(MainWindowTest, TheSearchFieldWritesTheQueryAndEscapeClearsIt) {
    const auto model = makeModel();
    MainWindow window(*model, [] { return false; });
    activate(window);
    QLineEdit& search = window.searchField();
    EXPECT_EQ(search.placeholderText(), QStringLiteral("Search findings"));
    EXPECT_TRUE(search.isClearButtonEnabled());

    // Ctrl+F is sent to the window, not to the field, and it must move the focus into the field.
    press(window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(search.hasFocus());
    QTest::keyClicks(&search, QStringLiteral("node"));
    // Each typed character goes into the model's query, so after "node" the query is exactly
    // "node".
    EXPECT_EQ(model->searchQuery(), QStringLiteral("node"));

    // Escape clears both the field text and the model's query.
    press(search, Qt::Key_Escape);
    EXPECT_EQ(search.text(), QString());
    EXPECT_EQ(model->searchQuery(), QString());

    // A query set elsewhere shows in the field.
    model->setSearchQuery(QStringLiteral("cache"));
    settle();
    EXPECT_EQ(search.text(), QStringLiteral("cache"));
}

TEST_F(MainWindowTest, ClosingHidesTheWindowWithATrayIconAndQuitsWithout) {
    const auto model = makeModel();
    bool trayShown = true;
    // trayShown is captured by reference, so flipping it between the two closes changes how the
    // same window reacts.
    MainWindow window(*model, [&] { return trayShown; });
    QSignalSpy ready(model.get(), &AppModel::readyToQuit);
    window.show();
    // With a tray icon, close() succeeds and only hides the window; readyToQuit is not emitted.
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(ready.count(), 0);

    trayShown = false;
    window.show();
    // Without a tray icon the close is refused (close() returns false and the window stays
    // visible), and the model instead emits readyToQuit once.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(ready.count(), 1);
}

TEST_F(MainWindowTest, QuitAndCloseKeys) {
    const auto model = makeModel();
    // A tray icon is reported here, so Ctrl+W hides the window instead of asking the model to
    // quit.
    MainWindow window(*model, [] { return true; });
    QSignalSpy ready(model.get(), &AppModel::readyToQuit);
    activate(window);
    // Ctrl+Q emits readyToQuit whether or not a tray icon is shown.
    press(window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(ready.count(), 1);
    press(window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MainWindowTest, CtrlWInTheSettingsClosesOnlyThem) {
    const auto model = makeModel();
    MainWindow window(*model, [] { return false; });
    activate(window);
    // Ctrl+, opens the settings window, which the next line waits to become active so that it
    // receives the Ctrl+W.
    press(window, Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_NE(window.settingsWindow(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.settingsWindow()));

    // The key goes to the settings window, and only that window is hidden; the main window stays
    // visible.
    press(*window.settingsWindow(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window.settingsWindow()->isVisible());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(MainWindowTest, SizesAndMenus) {
    const auto model = makeModel();
    MainWindow window(*model, [] { return false; });
    // The minimum is 860 by 560, and the starting size must be at least that large.
    EXPECT_EQ(window.minimumSize(), QSize(860, 560));
    EXPECT_GE(window.width(), 860);
    EXPECT_GE(window.height(), 560);

    QStringList menus;
    for (QAction* menu : window.menuBar()->actions()) {
        menus << menu->text();
    }
    // No update feed in the build: no Help menu.
    EXPECT_EQ(menus, QStringList{QStringLiteral("File")});
    QStringList items;
    for (QAction* item : window.menuBar()->actions().front()->menu()->actions()) {
        if (!item->isSeparator()) {
            // Separators are skipped, and each item is written as "text|shortcut"; PortableText
            // spells the modifier as "Ctrl" on every platform, so the expected list holds
            // everywhere.
            items << item->text() + QLatin1Char('|') + item->shortcut().toString(QKeySequence::PortableText);
        }
    }
    EXPECT_EQ(items, (QStringList{QStringLiteral("Scan|Ctrl+R"), QStringLiteral("Settings…|Ctrl+,"),
                                  QStringLiteral("Quit|Ctrl+Q")}));
    // Ctrl+R has one binding only: the scan button carries none.
    for (const auto* button : window.findChildren<QAbstractButton*>()) {
        // The object name is printed so that a failure names the button that carries the shortcut.
        EXPECT_NE(button->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R))
            << button->objectName().toStdString();
    }
}

TEST_F(MainWindowTest, TheLanguageSwitchRewritesEveryTextAtOnce) {
    const auto model = makeModel();
    MainWindow window(*model, [] { return false; });
    window.show();
    model->setSidebar(SidebarItem::history);
    settle();
    // The title follows the chosen page, here History, before any language change.
    ASSERT_EQ(window.windowTitle(), QStringLiteral("History"));

    // One language change must rewrite the sidebar rows, the title, the search placeholder, the
    // scan action, the menu and the toolbar button without rebuilding the window.
    model->setLanguage(AppLanguage::tr);
    settle();
    const app::SidebarModel& rows = window.rootView().sidebarModel();
    EXPECT_EQ(rows.data(rows.index(0), Qt::DisplayRole).toString(), QStringLiteral("Genel bakış"));
    // The large-files row is compared with the catalog text, and the next line checks that this
    // text really differs from English, so the match cannot pass just because the text was left
    // untranslated.
    EXPECT_EQ(rows.data(rows.index(rows.row(SidebarItem::largeFiles)), Qt::DisplayRole).toString(),
              app::L10n::text(QStringLiteral("sidebar.largeFiles")));
    EXPECT_NE(app::L10n::text(QStringLiteral("sidebar.largeFiles")), QStringLiteral("Large Files"));
    EXPECT_EQ(window.windowTitle(), app::L10n::text(QStringLiteral("sidebar.history")));
    EXPECT_NE(window.windowTitle(), QStringLiteral("History"));
    EXPECT_EQ(window.searchField().placeholderText(), QStringLiteral("Bulgularda ara"));
    EXPECT_EQ(window.scanAction().text(), QStringLiteral("Tara"));
    EXPECT_EQ(window.menuBar()->actions().front()->text(), QStringLiteral("Dosya"));
    EXPECT_EQ(window.scanToolbar().findChild<QAbstractButton*>(QStringLiteral("scanButton"))->text(),
              QStringLiteral("Tara"));
}

TEST_F(MainWindowTest, TheSettingsWindowIsBuiltAgainInANewLanguage) {
    const auto model = makeModel();
    MainWindow window(*model, [] { return false; });
    activate(window);
    press(window, Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_NE(window.settingsWindow(), nullptr);
    EXPECT_TRUE(window.settingsWindow()->isVisible());
    EXPECT_EQ(window.settingsWindow()->windowTitle(), QStringLiteral("Settings"));
    // Only the address of the content widget is kept, to tell whether a new one is built; it is
    // never dereferenced after the change.
    const QWidget* before = &window.settingsWindow()->content();

    model->setLanguage(AppLanguage::tr);
    settle();
    // A different address means the settings content was built again in Turkish, while the
    // settings window itself stays the same object.
    EXPECT_NE(&window.settingsWindow()->content(), before);
    EXPECT_EQ(window.settingsWindow()->windowTitle(), QStringLiteral("Ayarlar"));
}

}  // namespace
}  // namespace tovra::test
