/*
 * Tests the settings tabs and the settings window. Checks cover tab order, titles, pages and the
 * fixed 600×470 size. A language change must rebuild the content in place without moving the
 * window, and Escape or Ctrl+W must close the window from any control. Number fields left empty or
 * unfinished keep their stored value, Escape closes an open popup before the window, Tab reaches
 * every scan control, and the update section depends on the update checker. settingsViews() builds
 * the window's content through ViewSlots with the fixture's services, as the application does.
 * Where nothing should be stored, tests end by comparing the model's settings with those taken at
 * the start.
 */
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <gtest/gtest.h>

#include <memory>

#include "app/dashboard/SettingsView.hpp"
#include "app/shell/SettingsWindow.hpp"
#include "app/shell/UpdatePrompt.hpp"
#include "tests/app/dashboard/support/SettingsFixture.hpp"

namespace tovra::test {
namespace {

using app::SettingsView;

class SettingsViewTest : public SettingsFixture {
protected:
    /// The window's content made as the application makes it, with this fixture's services.
    std::shared_ptr<app::ViewSlots> settingsViews() {
        auto views = std::make_shared<app::ViewSlots>();
        // Called each time the window builds its content, such as after a language change, so each
        // build gets a new view over the same model.
        views->settings = [this](app::AppModel& shown, QWidget* parent) {
            return new SettingsView(shown, services(), parent);
        };
        return views;
    }
};

TEST_F(SettingsViewTest, FiveTabsInOrderAtAFixedSizeOpeningOnTheFirst) {
    // No analysis store and no update checker: the analysis tab is there all the same.
    const auto model = makeSettingsModel();
    SettingsView view(*model, services());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    ASSERT_EQ(view.count(), 5);
    EXPECT_EQ(view.currentIndex(), 0);
    const QStringList titles{QStringLiteral("General"), QStringLiteral("Scan"), QStringLiteral("Access"),
                             QStringLiteral("Analysis"), QStringLiteral("About")};
    const QStringList pages{QStringLiteral("generalSettings"), QStringLiteral("scanSettings"),
                            QStringLiteral("accessSettings"), QStringLiteral("aiSettings"),
                            QStringLiteral("aboutSettings")};
    for (int index = 0; index < view.count(); ++index) {
        view.setCurrentIndex(index);
        settle();
        EXPECT_EQ(view.tabText(index), titles[index]);
        EXPECT_FALSE(view.tabIcon(index).isNull());
        EXPECT_EQ(view.widget(index)->objectName(), pages[index]);
        // The size is checked after switching to each tab, so no page may grow the view.
        EXPECT_EQ(view.size(), QSize(600, 470)) << index;
    }
    // Tab 2 is the access page.
    EXPECT_NE(view.widget(2)->findChild<QWidget*>(QStringLiteral("fullDiskAccessRow")), nullptr);
}

/// Records the events of `types` that reach the objects it filters.
class EventRecorder final : public QObject {
public:
    // seen_ is a reference, so the caller's list must outlive the recorder. The filter returns
    // false, so every event still reaches its object.
    EventRecorder(QList<QEvent::Type> types, QList<QEvent::Type>& seen)
        : types_(std::move(types)), seen_(seen) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (types_.contains(event->type())) {
            seen_.append(event->type());
        }
        return false;
    }

private:
    QList<QEvent::Type> types_;
    QList<QEvent::Type>& seen_;
};

TEST_F(SettingsViewTest, ALanguageChosenInThePickerRebuildsTheWindowInThatLanguage) {
    const auto model = makeSettingsModel();
    app::SettingsWindow window(*model, nullptr, settingsViews());
    // A fixed place before presenting, so the geometry after the rebuild can be compared with it.
    window.move(210, 140);
    window.present();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
    const QRect place = window.geometry();
    auto* before = qobject_cast<SettingsView*>(&window.content());
    ASSERT_NE(before, nullptr);
    // Tab 4, where the language picker sits; the rebuilt view is expected back at tab 0.
    before->setCurrentIndex(4);
    auto& picker = child<QComboBox>(*before, QStringLiteral("languagePicker"));
    picker.setFocus();

    // The last option is Turkish; the key changes the choice as a user's pick.
    QList<QEvent::Type> moves;
    // Installed only after the window is exposed and settled, so only moves and resizes caused by
    // the language change are recorded.
    EventRecorder recorder({QEvent::Move, QEvent::Resize}, moves);
    window.installEventFilter(&recorder);
    // End selects the picker's last entry, and the model must hold Turkish straight after the key,
    // before any settle().
    QTest::keyClick(&picker, Qt::Key_End);
    EXPECT_EQ(model->settings().language, AppLanguage::tr);
    settle();
    // Waits a further 50 ms so late geometry events are recorded too.
    QTest::qWait(50);
    // The window keeps its place and size all along: never resized to nothing while the content is
    // replaced (a window manager may then place it anew).
    EXPECT_EQ(window.geometry(), place);
    EXPECT_TRUE(moves.isEmpty()) << moves.size() << " moves or resizes";

    auto* after = qobject_cast<SettingsView*>(&window.content());
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    EXPECT_EQ(after->currentIndex(), 0);
    EXPECT_EQ(after->tabText(0), QStringLiteral("Genel"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Ayarlar"));
    EXPECT_EQ(window.size(), QSize(600, 470));
}

TEST_F(SettingsViewTest, EscapeAndCtrlWCloseTheWindowWhicheverControlHasTheFocus) {
    const auto model = makeSettingsModel();
    const AppSettings before = model->settings();
    app::SettingsWindow window(*model, nullptr, settingsViews());
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Escape, Qt::NoModifier}, {Qt::Key_W, Qt::ControlModifier}};
    for (const auto& key : keys) {
        for (const bool inSpinBox : {false, true}) {
            // Presented again each round, since the previous round closed it. Waiting for it to be
            // active lets the key reach the window.
            window.present();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            // The first spin box found stands for the number fields, and the language picker for a
            // control that takes keys of its own.
            QWidget* control = inSpinBox ? static_cast<QWidget*>(window.findChild<QAbstractSpinBox*>())
                                         : &child<QComboBox>(window, QStringLiteral("languagePicker"));
            ASSERT_NE(control, nullptr);
            control->setFocus();
            QTest::keyClick(control, key.key, key.modifiers);
            settle();
            EXPECT_FALSE(window.isVisible()) << key.key << (inSpinBox ? " in a spin box" : " in the picker");
        }
    }
    // Closing by key must store nothing.
    EXPECT_EQ(model->settings(), before);
}

// An emptied or unfinished number is no value: the field keeps what was stored before, however it is
// left; a number below the range is brought into it, as a step would.
TEST_F(SettingsViewTest, ANumberEmptiedOrLeftUnfinishedKeepsTheStoredValueHoweverTheFieldIsLeft) {
    AppSettings settings = configuredSettings();
    settings.alertUsedPercent = 90;
    settings.alertMinFreeGB = 20;
    settings.historyRetentionDays = 90;
    settings.largeFileThresholdMB = 500;
    const auto model = makeSettingsModel(settings);
    app::SettingsWindow window(*model, nullptr, settingsViews());
    const struct {
        const char* name;
        int tab;
        // A pointer to member, so one loop can read and write any of the four fields through
        // expected.*field.field.
        std::int64_t AppSettings::*field;
        /// A number below the range, and the range's start that it becomes.
        const char* low;
        std::int64_t minimum;
    } fields[] = {
        {"alertPercent", 0, &AppSettings::alertUsedPercent, "5", 50},
        {"alertFree", 0, &AppSettings::alertMinFreeGB, "0", 1},
        {"historyRetention", 0, &AppSettings::historyRetentionDays, "3", 7},
        {"largeFileThreshold", 1, &AppSettings::largeFileThresholdMB, "20", 50},
    };
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } leaves[] = {{"Tab", Qt::Key_Tab, Qt::NoModifier},
                  {"Escape", Qt::Key_Escape, Qt::NoModifier},
                  {"Ctrl+W", Qt::Key_W, Qt::ControlModifier}};
    for (const auto& field : fields) {
        for (const auto& leave : leaves) {
            // Three inputs: empty, a lone "+" that is no finished number, and the below-range
            // number.
            for (const QString& typed : {QString(), QStringLiteral("+"), QString::fromLatin1(field.low)}) {
                const std::string name = std::string(field.name) + " left by " + leave.name + " holding \"" +
                                         typed.toStdString() + "\"";
                const AppSettings before = model->settings();
                const int saves = settingsSaves();
                window.present();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << name;
                auto* view = qobject_cast<SettingsView*>(&window.content());
                ASSERT_NE(view, nullptr);
                view->setCurrentIndex(field.tab);
                auto& spin = child<QSpinBox>(*view, QString::fromLatin1(field.name));
                spin.setFocus();
                ASSERT_TRUE(QTest::qWaitFor([&] { return spin.hasFocus(); }, 5'000)) << name;
                // Ctrl+A then Backspace clears the field, and the typed text must then show
                // exactly, or the case would not test what it names.
                QTest::keyClick(&spin, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(&spin, Qt::Key_Backspace);
                QTest::keyClicks(&spin, typed);
                ASSERT_EQ(spin.text(), typed) << name;

                QTest::keyClick(&spin, leave.key, leave.modifiers);
                settle();
                // Only the below-range input changes the stored value, and then with exactly one
                // save. For example, largeFileThreshold holding "20" and left by Tab stores 50,
                // one save, and the field shows 50.
                AppSettings expected = before;
                if (typed == QString::fromLatin1(field.low)) {
                    expected.*field.field = field.minimum;
                }
                EXPECT_EQ(model->settings(), expected) << name;
                EXPECT_EQ(settingsSaves() - saves, expected == before ? 0 : 1) << name;
                EXPECT_EQ(spin.value(), expected.*field.field) << name;
                // Back to where it was, for the next case.
                model->setSettings(settings);
            }
        }
    }
}

// As everywhere on the desktop, Escape first closes the list or menu that is open, then the window.
TEST_F(SettingsViewTest, EscapeClosesAnOpenPopupFirstAndTheWindowWithTheNext) {
    const auto model = makeSettingsModel();
    const AppSettings before = model->settings();
    app::SettingsWindow window(*model, nullptr, settingsViews());
    const struct {
        const char* name;
        /// Opens the popup and answers it.
        std::function<QWidget*()> open;
    } popups[] = {
        {"the language list",
         [&window] {
             auto& picker = child<QComboBox>(window, QStringLiteral("languagePicker"));
             picker.setFocus();
             picker.showPopup();
             return picker.view()->window();
         }},
        {"a menu, such as a field's context menu",
         [&window] {
             QAbstractSpinBox* field = nullptr;
             for (auto* shown : window.findChildren<QAbstractSpinBox*>()) {
                 // Keeps the last visible spin box, since hidden tabs also hold spin boxes.
                 field = shown->isVisible() ? shown : field;
             }
             if (field == nullptr) {
                 return static_cast<QWidget*>(nullptr);
             }
             field->setFocus();
             auto* menu = new QMenu(field);
             // Deleted on close, so the QPointer below may become null instead of merely hidden.
             menu->setAttribute(Qt::WA_DeleteOnClose);
             menu->addAction(QStringLiteral("Select All"));
             menu->popup(field->mapToGlobal(field->rect().center()));
             return static_cast<QWidget*>(menu);
         }},
    };
    for (const auto& popup : popups) {
        window.present();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << popup.name;
        const QPointer<QWidget> opened = popup.open();
        ASSERT_FALSE(opened.isNull()) << popup.name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened->isVisible(); }, 5'000)) << popup.name;
        // The popup must be the active popup, so Escape reaches it and not the window.
        ASSERT_EQ(QApplication::activePopupWidget(), opened) << popup.name;

        // Without a widget named, the key goes where the platform sends it: to the open popup.
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Escape);
        settle();
        // The popup must close while the window stays open.
        EXPECT_TRUE(opened.isNull() || !opened->isVisible()) << popup.name;
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << popup.name;
        EXPECT_TRUE(window.isVisible()) << popup.name;

        // The desktop gives the window the keyboard back (the offscreen platform leaves it with the
        // closed popup).
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 5'000))
            << popup.name;
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Escape);
        settle();
        // The second Escape, with the popup gone, closes the window.
        EXPECT_FALSE(window.isVisible()) << popup.name;
    }
    EXPECT_EQ(model->settings(), before);
}

TEST_F(SettingsViewTest, TabReachesEveryControlOfTheScanTab) {
    AppSettings settings = configuredSettings();
    // Two folders give two remove buttons, which with Add, the threshold and the daily scan make
    // the five controls counted below.
    settings.selectedRoots = {"/data/a", "/data/b"};
    const auto model = makeSettingsModel(settings);
    SettingsView view(*model, services());
    view.setCurrentIndex(1);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QWidget* page = view.currentWidget();
    QSet<QWidget*> controls;
    for (auto* control : page->findChildren<QWidget*>()) {
        if (control->isVisible() &&
            (qobject_cast<QAbstractButton*>(control) || qobject_cast<QAbstractSpinBox*>(control))) {
            controls.insert(control);
        }
    }
    ASSERT_EQ(controls.size(), 5) << "two remove buttons, add, the threshold and the daily scan";

    view.tabBar()->setFocus();
    QSet<QWidget*> reached;
    // Twenty presses, four times the five controls, so the focus cycle fits even when it passes
    // other focus stops.
    for (int step = 0; step < 20; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.insert(QApplication::focusWidget());
    }
    // QSet::contains with a set is true only if every control was reached.
    EXPECT_TRUE(reached.contains(controls));
}

TEST_F(SettingsViewTest, TheGeneralTabHasAnUpdateSectionOnlyWithAnUpdateChecker) {
    const auto model = makeSettingsModel();
    SettingsView view(*model, services());
    QStringList sections;
    // Lists only the sections present, in this order, so the expectation also fixes their order.
    for (const char* name : {"generalSection", "alertsSection", "updateSection", "historySection"}) {
        if (view.findChild<QWidget*>(QString::fromLatin1(name)) != nullptr) {
            sections.append(QString::fromLatin1(name));
        }
    }
    EXPECT_EQ(sections, (QStringList{QStringLiteral("generalSection"), QStringLiteral("alertsSection"),
                                     QStringLiteral("historySection")}));
}

TEST_F(SettingsViewTest, TheUpdateRowShowsTheCheckersOwnValues) {
    withUpdateChecker();
    const auto model = makeSettingsModel();
    SettingsView view(*model, services());
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(view.findChild<QWidget*>(QStringLiteral("updateSection")), nullptr);
    auto& automatic = child<QCheckBox>(view, QStringLiteral("updateAutomatic"));
    auto& check = child<QPushButton>(view, QStringLiteral("updateCheck"));

    // The controller's availability drives the Check button's enabled state; re-enabling may take
    // event-loop turns, hence the wait.
    controller->set(false, {});
    EXPECT_FALSE(check.isEnabled());
    controller->set(true, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return check.isEnabled(); }, 5'000));
    check.click();
    EXPECT_EQ(controller->checks, 1);

    // While the controller refuses, the Automatic box must stay unchecked after a click; once it
    // accepts, the same click checks it.
    controller->refuses = true;
    automatic.click();
    EXPECT_FALSE(automatic.isChecked());
    controller->refuses = false;
    automatic.click();
    EXPECT_TRUE(automatic.isChecked());
}

TEST_F(SettingsViewTest, ACheckStartedHereShowsThatItRunsUntilItEnds) {
    withUpdateChecker();
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::tr}) {
        AppSettings settings = configuredSettings();
        settings.language = language;
        const auto model = makeSettingsModel(settings);
        SettingsView view(*model, services());
        // The application's prompt, which shows what every check the user asks for comes to.
        app::UpdatePrompt prompt(model->updater(), QStringLiteral("1.2.0"), {}, view);
        auto& check = child<QPushButton>(view, QStringLiteral("updateCheck"));
        const QString idle = language == AppLanguage::en ? QStringLiteral("Check for Updates…")
                                                         : QStringLiteral("Güncellemeleri Denetle…");
        ASSERT_EQ(check.text(), idle);

        // During a check the button is disabled and its label changes to the checking text in the
        // chosen language.
        check.click();
        settle();
        EXPECT_FALSE(check.isEnabled());
        EXPECT_EQ(check.text(), language == AppLanguage::en ? QStringLiteral("Checking for Updates…")
                                                            : QStringLiteral("Güncellemeler Denetleniyor…"));
        ASSERT_NE(prompt.dialog(), nullptr);
        EXPECT_EQ(prompt.dialog()->kind(), app::UpdateDialog::Kind::checking);

        // A timed-out check must restore the idle label and enabled button, and turn the prompt's
        // dialog into the failed kind.
        controller->finishCheck(std::nullopt, app::UpdateFailure::timedOut);
        settle();
        EXPECT_TRUE(check.isEnabled());
        EXPECT_EQ(check.text(), idle);
        ASSERT_NE(prompt.dialog(), nullptr);
        EXPECT_EQ(prompt.dialog()->kind(), app::UpdateDialog::Kind::failed);
        // Closed so the next language's round starts without a dialog open.
        prompt.dialog()->close();
    }
}

}  // namespace
}  // namespace tovra::test
