/*
 * Saves screenshots of the settings window in every look. It captures each tab with long,
 * markup-like and multi-line folder names and both refusal notes showing, and the general tab with
 * the login switch found on and off. It also captures the folder picker with three folders
 * selected. Files are named by the area "settings" and a tab or state name. kTabNames is indexed
 * by tab position, so its five names must follow the view's tab order.
 */
#include <QAbstractItemView>
#include <QCheckBox>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/dashboard/DialogFolderPicker.hpp"
#include "app/dashboard/SettingsView.hpp"
#include "tests/app/dashboard/support/SettingsFixture.hpp"

namespace tovra::test {
namespace {

using app::SettingsView;

const QString kSettingsArea = QStringLiteral("settings");
// Indexed by tab position; there must be at least as many names as view.count() tabs.
const std::array<QString, 5> kTabNames{QStringLiteral("general"), QStringLiteral("scan"),
                                       QStringLiteral("access"), QStringLiteral("ai"),
                                       QStringLiteral("about")};

class ScreenshotsOfTheSettings : public SettingsFixture {};

TEST_F(ScreenshotsOfTheSettings, EveryTab) {
    for (const auto& look : allLooks()) {
        applyLook(look);
        env.info.version = QStringLiteral("1.0.0");
        env.info.supportURL = QStringLiteral("https://example.org/support");
        // A build with an update checker, so the general tab shows all four sections.
        withUpdateChecker();
        // The general tab shows both of its notes: a refused login item and refused notifications.
        env.loginItem->refuse = true;
        AppSettings settings = configuredSettings();
        settings.language = look.language;
        // The folder names cover a deep path, characters that look like markup, and a name holding
        // a newline and a tab.
        settings.selectedRoots = {env.home + "/Projects",
                                  env.home +
                                      "/Documents/Clients/Acme/very-long-folder-name/"
                                      "with/many/levels/inside/it/and/then/some/more/levels/below",
                                  "/srv/<b>shared</b>", env.home + "/Projects/two\nlines\tof a name"};
        settings.largeFileThresholdMB = 525;
        const auto model = makeSettingsModel(settings);
        SettingsView view(*model, services());
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // The login item refuses and the notifier answers false, so both of the general tab's
        // notes are shown; the denied note is waited for for up to 5000 ms.
        child<QCheckBox>(view, QStringLiteral("launchAtLoginToggle")).click();
        child<QCheckBox>(view, QStringLiteral("notificationsToggle")).click();
        notifier->answer(false);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return child<QWidget>(view, QStringLiteral("notificationsDeniedNote")).isVisible(); },
            5'000));
        for (int index = 0; index < view.count(); ++index) {
            view.setCurrentIndex(index);
            settle();
            // The cast is needed because std::array's index type is std::size_t.
            EXPECT_TRUE(saveScreenshot(view, kSettingsArea, kTabNames[static_cast<std::size_t>(index)], look))
                << look.suffix().toStdString();
        }
    }
}

// The login switch as the start-up finds the autostart entry: there, or gone although the stored flag
// was on (an uninstall, the desktop's own start-up settings); in the second, a check for updates runs.
TEST_F(ScreenshotsOfTheSettings, GeneralTabWithTheLoginSwitchOnAndOff) {
    withUpdateChecker();
    for (const auto& look : allLooks()) {
        applyLook(look);
        // The stored flag is on in both cases. The switch must follow whether the autostart entry
        // is registered, not the stored flag.
        for (const bool entryThere : {true, false}) {
            env.loginItem->registered = entryThere;
            AppSettings settings = configuredSettings();
            settings.language = look.language;
            settings.launchAtLogin = true;
            const auto model = makeSettingsModel(settings);
            SettingsView view(*model, services());
            view.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
            if (!entryThere) {
                // Only in the "gone" case is a check started, so that screenshot shows the
                // checking state.
                child<QPushButton>(view, QStringLiteral("updateCheck")).click();
            }
            settle();
            EXPECT_EQ(child<QCheckBox>(view, QStringLiteral("launchAtLoginToggle")).isChecked(), entryThere);
            EXPECT_TRUE(saveScreenshot(view, kSettingsArea,
                                       entryThere ? QStringLiteral("general-login-on")
                                                  : QStringLiteral("general-login-off-update-checking"),
                                       look))
                << look.suffix().toStdString();
        }
    }
}

TEST_F(ScreenshotsOfTheSettings, FolderPickerWithSeveralFoldersSelected) {
    // Only the default look is used for the picker.
    const Look look{};
    applyLook(look);
    // Five folders, so the list view can show at least the five rows waited for below.
    for (const char* name : {"Archive", "Clients", "Photos", "Projects", "Sandbox"}) {
        makeDirs(env.home + "/" + name);
    }
    QWidget window;
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    app::DialogFolderPicker picker;
    // The pick callback does nothing; the dialog is found on the window by its object name and
    // driven directly.
    picker.pickFolders(window, app::L10n::text(QStringLiteral("folders.panelMessage")),
                       [](const QStringList&) {});
    auto* dialog = window.findChild<QFileDialog*>(QStringLiteral("folderPickerDialog"));
    ASSERT_NE(dialog, nullptr);
    dialog->setDirectory(QString::fromStdString(env.home));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    // The dialog's list fills in as the folder is read, so the test waits up to 5000 ms for five
    // rows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) >= 5; }, 5'000));
    QStringList chosen;
    // Select with Rows adds to the selection rather than replacing it, so rows 1, 3 and 4 end up
    // selected together, three files.
    for (int row : {1, 3, 4}) {
        const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
        list->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        chosen.append(index.data().toString());
    }
    settle();
    EXPECT_TRUE(saveScreenshot(*dialog, kSettingsArea, QStringLiteral("folder-picker"), look));
    EXPECT_EQ(dialog->selectedFiles().size(), 3)
        << dialog->selectedFiles().join(QLatin1Char(',')).toStdString();
    // Closed before the window goes out of scope.
    dialog->reject();
}

}  // namespace
}  // namespace tovra::test
