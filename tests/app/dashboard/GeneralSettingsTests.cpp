/*
 * Tests how the general and scan settings panes write the model's settings. It covers spin boxes
 * that are stepped, typed into or wheeled, the daily scan toggle, and the notifications and
 * launch-at-login switches with their notes. Each test builds a model from the fixture's settings,
 * builds a pane or switch on it and acts on a child found by object name. It then compares the
 * stored settings and the number of settings saves since before the action. Switches that wait on
 * another party, the notifier's answer or a held login entry, are polled with QTest::qWaitFor for
 * up to 5 or 10 seconds.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "app/dashboard/GeneralSettings.hpp"
#include "app/dashboard/LoginItemSwitch.hpp"
#include "app/dashboard/NotificationsSwitch.hpp"
#include "app/dashboard/ScanSettings.hpp"
#include "tests/app/dashboard/support/SettingsFixture.hpp"

namespace tovra::test {
namespace {

using app::GeneralSettings;
using app::ScanSettings;

// How a stepper row acts: one step up, one step down, or text typed and committed.
enum class Action { up, down, type };

// One parameter row: the spin box's object name, whose label is that name plus Label, the settings
// field it writes and the stored start value. It also holds the action, the value expected
// afterward and the number of saves expected, which is 0 where the value cannot move.
struct StepperCase {
    const char* name;
    // Pointer to the int64 settings field, written before the model is built and compared after
    // the action.
    std::int64_t AppSettings::*field;
    std::int64_t start;
    Action action;
    /// What is typed, for `type`.
    const char* typed;
    std::int64_t stored;
    int saves;
};

// Prints a row as its name and start, e.g. alertPercent from 90, in gtest output instead of
// gtest's default byte dump.
void PrintTo(const StepperCase& row, std::ostream* out) {
    *out << row.name << " from " << row.start;
}

class SettingsSteppers : public SettingsFixture, public ::testing::WithParamInterface<StepperCase> {};
class GeneralSettingsTest : public SettingsFixture {};
class ScanSettingsTest : public SettingsFixture {};

TEST_P(SettingsSteppers, StepWithinTheRangeAndSaveOncePerChange) {
    const StepperCase& row = GetParam();
    AppSettings settings = configuredSettings();
    settings.*row.field = row.start;
    const auto model = makeSettingsModel(settings);
    GeneralSettings general(*model);
    ScanSettings scan(*model, picker);
    // The box lives in either the general or the scan pane; both panes are built and the general
    // one is searched first.
    auto* spin = general.findChild<QSpinBox*>(QString::fromLatin1(row.name));
    if (spin == nullptr) {
        spin = scan.findChild<QSpinBox*>(QString::fromLatin1(row.name));
    }
    ASSERT_NE(spin, nullptr);
    // Start-up may have changed other fields (the monitor's alert state); only this one may change now.
    AppSettings expected = model->settings();
    const int before = settingsSaves();

    switch (row.action) {
        case Action::up: spin->stepUp(); break;
        case Action::down: spin->stepDown(); break;
        case Action::type:
            // Ctrl+A selects the current text, the typed digits replace it and Return commits
            // them; 30 typed into alertPercent comes out as 50, the box's lower end.
            spin->setFocus();
            QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(spin, QString::fromLatin1(row.typed));
            QTest::keyClick(spin, Qt::Key_Return);
            break;
    }

    // Only this field may differ from the settings read after start-up.
    expected.*row.field = row.stored;
    EXPECT_EQ(model->settings(), expected);
    EXPECT_EQ(settingsSaves() - before, row.saves);
    EXPECT_EQ(spin->value(), row.stored);
    const auto* label =
        spin->parentWidget()->findChild<QLabel*>(QString::fromLatin1(row.name) + QStringLiteral("Label"));
    ASSERT_NE(label, nullptr);
    // The label must show the stored value as formatted by L10n's locale, so digit grouping
    // follows the language.
    EXPECT_TRUE(label->text().contains(app::L10n::locale().toString(static_cast<qlonglong>(row.stored))))
        << label->text().toStdString();
}

// The rows expect alertPercent to step by 1 within 50–99 and alertFree by 1 within 1–200.
// historyRetention steps by 7 within 7–365, so 364 up stops at 365, and largeFileThreshold steps
// by 50 within 50–10,000 without snapping, so 525 up is 575. Typed values below a range clamp to
// its lower end with one save.
INSTANTIATE_TEST_SUITE_P(
    Fields, SettingsSteppers,
    ::testing::Values(
        StepperCase{"alertPercent", &AppSettings::alertUsedPercent, 90, Action::up, "", 91, 1},
        StepperCase{"alertPercent", &AppSettings::alertUsedPercent, 99, Action::up, "", 99, 0},
        StepperCase{"alertPercent", &AppSettings::alertUsedPercent, 50, Action::down, "", 50, 0},
        StepperCase{"alertPercent", &AppSettings::alertUsedPercent, 90, Action::type, "30", 50, 1},
        StepperCase{"alertFree", &AppSettings::alertMinFreeGB, 10, Action::down, "", 9, 1},
        StepperCase{"alertFree", &AppSettings::alertMinFreeGB, 200, Action::up, "", 200, 0},
        StepperCase{"alertFree", &AppSettings::alertMinFreeGB, 1, Action::down, "", 1, 0},
        StepperCase{"alertFree", &AppSettings::alertMinFreeGB, 10, Action::type, "0", 1, 1},
        StepperCase{"historyRetention", &AppSettings::historyRetentionDays, 90, Action::up, "", 97, 1},
        StepperCase{"historyRetention", &AppSettings::historyRetentionDays, 90, Action::down, "", 83, 1},
        StepperCase{"historyRetention", &AppSettings::historyRetentionDays, 364, Action::up, "", 365, 1},
        StepperCase{"historyRetention", &AppSettings::historyRetentionDays, 7, Action::down, "", 7, 0},
        StepperCase{"largeFileThreshold", &AppSettings::largeFileThresholdMB, 500, Action::up, "", 550, 1},
        StepperCase{"largeFileThreshold", &AppSettings::largeFileThresholdMB, 525, Action::up, "", 575, 1},
        StepperCase{"largeFileThreshold", &AppSettings::largeFileThresholdMB, 10'000, Action::up, "", 10'000,
                    0},
        StepperCase{"largeFileThreshold", &AppSettings::largeFileThresholdMB, 50, Action::down, "", 50, 0},
        StepperCase{"largeFileThreshold", &AppSettings::largeFileThresholdMB, 500, Action::type, "20", 50,
                    1}));

TEST_F(GeneralSettingsTest, AStoredValueOutsideTheRangeIsShownAndNotRewritten) {
    AppSettings settings = configuredSettings();
    // The labels must show these stored values as they are, 120% and 525 MB, even though 120 is
    // above the percent box's top of 99.
    settings.alertUsedPercent = 120;
    settings.largeFileThresholdMB = 525;
    const auto model = makeSettingsModel(settings);
    const int before = settingsSaves();
    GeneralSettings general(*model);
    ScanSettings scan(*model, picker);

    EXPECT_EQ(child<QLabel>(general, QStringLiteral("alertPercentLabel")).text(),
              QStringLiteral("Warn when the disk is 120% full"));
    EXPECT_EQ(child<QLabel>(scan, QStringLiteral("largeFileThresholdLabel")).text(),
              QStringLiteral("Files from 525 MB count as large"));
    // A refresh from a change elsewhere sets the boxes without saving.
    AppSettings changed = model->settings();
    changed.historyRetentionDays = 14;
    // setSettings updates the historyRetention box to 14. Only one save is allowed across building
    // both panes and this call, and the stored 120 must stay unclamped.
    model->setSettings(changed);
    EXPECT_EQ(child<QSpinBox>(general, QStringLiteral("historyRetention")).value(), 14);
    EXPECT_EQ(settingsSaves() - before, 1);
    EXPECT_EQ(model->settings().alertUsedPercent, 120);
}

TEST_F(GeneralSettingsTest, TheWheelChangesAFieldOnlyWhileItHasTheFocus) {
    const auto model = makeSettingsModel();
    GeneralSettings general(*model);
    // The window is shown and made active so that setFocus can take effect; the wait stops the
    // test if it never activates.
    general.resize(600, 300);
    general.show();
    general.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&general));
    auto& spin = child<QSpinBox>(general, QStringLiteral("alertFree"));
    const int before = settingsSaves();
    // Sends one upward wheel notch, an angle delta of 120, straight to the box at its centre.
    const auto wheelUp = [&spin] {
        const QPointF at(spin.width() / 2.0, spin.height() / 2.0);
        QWheelEvent wheel(at, spin.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&spin, &wheel);
    };

    // Without focus the wheel leaves the stored 10 and saves nothing.
    wheelUp();
    EXPECT_EQ(model->settings().alertMinFreeGB, 10);
    EXPECT_EQ(settingsSaves(), before);

    spin.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return spin.hasFocus(); }, 5'000));
    // With focus the same notch raises 10 to 11 with one save.
    wheelUp();
    EXPECT_EQ(model->settings().alertMinFreeGB, 11);
    EXPECT_EQ(settingsSaves() - before, 1);
}

// Daily scan: only its field changes, and no scan starts.
TEST_F(ScanSettingsTest, TheDailyScanToggleChangesOnlyItsField) {
    const auto model = makeSettingsModel();
    ScanSettings scan(*model, picker);
    const AppSettings before = model->settings();
    const int saves = settingsSaves();

    // One click turns dailyScan on; comparing whole settings shows nothing else changed, and the
    // scan state must still be ScanIdle.
    child<QCheckBox>(scan, QStringLiteral("dailyScanToggle")).click();

    AppSettings expected = before;
    expected.dailyScan = true;
    EXPECT_EQ(model->settings(), expected);
    EXPECT_EQ(settingsSaves() - saves, 1);
    EXPECT_TRUE(std::holds_alternative<app::ScanIdle>(model->scanState()));
}

class NotificationsSwitchTest : public SettingsFixture {
protected:
    // Raw pointers to children of general, which owns them and lives for the whole test body.
    void SetUp() override {
        model = makeSettingsModel();
        general = std::make_unique<GeneralSettings>(*model);
        toggle = &child<QCheckBox>(*general, QStringLiteral("notificationsToggle"));
        note = &child<QLabel>(*general, QStringLiteral("notificationsDeniedNote"));
    }

    /// Turns the switch on and answers the request from a worker thread; waits until the answer is in.
    void turnOnAndAnswer(bool granted) {
        // The click asks the notifier, and the switch stays unchecked until the answer. The wait
        // ends once a grant has hidden the note and checked the switch, or a refusal has shown the
        // note and left the switch unchecked.
        toggle->click();
        ASSERT_TRUE(notifier->isAsked());
        EXPECT_FALSE(toggle->isChecked()) << "the switch waits for the answer";
        notifier->answer(granted);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return note->isHidden() == granted && toggle->isChecked() == granted; }, 5'000));
    }

    std::unique_ptr<app::AppModel> model;
    std::unique_ptr<GeneralSettings> general;
    QCheckBox* toggle = nullptr;
    QLabel* note = nullptr;
};

TEST_F(NotificationsSwitchTest, AGrantStoresTrueWithoutANote) {
    const int before = settingsSaves();
    turnOnAndAnswer(true);
    EXPECT_TRUE(model->settings().notificationsEnabled);
    // A grant stores true with exactly one save.
    EXPECT_EQ(settingsSaves() - before, 1);
}

TEST_F(NotificationsSwitchTest, ARefusalShowsTheNoteUntilALaterGrant) {
    turnOnAndAnswer(false);
    EXPECT_FALSE(model->settings().notificationsEnabled);
    EXPECT_FALSE(note->isHidden());

    // Turned on elsewhere (the onboarding), then off here: the note stays.
    AppSettings on = model->settings();
    on.notificationsEnabled = true;
    // The switch follows the model's new value; clicking it off then stores false without asking
    // and leaves the refusal note shown.
    model->setSettings(on);
    ASSERT_TRUE(toggle->isChecked());
    toggle->click();
    EXPECT_FALSE(model->settings().notificationsEnabled);
    EXPECT_FALSE(note->isHidden());

    // A later grant then stores true.
    turnOnAndAnswer(true);
    EXPECT_TRUE(model->settings().notificationsEnabled);
}

TEST_F(NotificationsSwitchTest, AFieldChangedWhileTheRequestIsOpenSurvives) {
    toggle->click();
    // alertFree goes from 10 to 11 while the request is open; after the grant both changes must be
    // stored, so the answer does not write back older settings.
    child<QSpinBox>(*general, QStringLiteral("alertFree")).stepUp();
    notifier->answer(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return toggle->isChecked(); }, 5'000));
    EXPECT_TRUE(model->settings().notificationsEnabled);
    EXPECT_EQ(model->settings().alertMinFreeGB, 11);
}

TEST_F(GeneralSettingsTest, WithoutANotificationServiceTheRequestIsRefused) {
    // With notifier null when the model is made, a click ends as a refusal: the note appears, the
    // switch stays off and nothing is stored.
    notifier = nullptr;
    const auto model = makeSettingsModel();
    // The switch on its own, with its note enabled by Note::shown.
    app::NotificationsSwitch alone(*model, app::NotificationsSwitch::Note::shown);
    auto& toggle = child<QCheckBox>(alone, QStringLiteral("notificationsToggle"));
    auto& note = child<QLabel>(alone, QStringLiteral("notificationsDeniedNote"));

    toggle.click();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !note.isHidden(); }, 5'000));
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_FALSE(model->settings().notificationsEnabled);
}

TEST_F(GeneralSettingsTest, ALoginItemFailureShowsTheNoteAndTheRealState) {
    // The login item refuses and reports not registered, so the click must leave the switch off,
    // store false and show the failure note.
    env.loginItem->refuse = true;
    env.loginItem->reportedStatus = false;
    const auto model = makeSettingsModel();
    app::LoginItemSwitch login(*model, app::LoginItemSwitch::Note::shown);
    auto& toggle = child<QCheckBox>(login, QStringLiteral("launchAtLoginToggle"));
    auto& note = child<QLabel>(login, QStringLiteral("launchAtLoginFailedNote"));

    toggle.click();
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_FALSE(model->settings().launchAtLogin);
    EXPECT_FALSE(note.isHidden());

    // Once the item accepts, the next click checks the switch, stores true and hides the note.
    env.loginItem->refuse = false;
    toggle.click();
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_TRUE(model->settings().launchAtLogin);
    EXPECT_TRUE(note.isHidden());
}

// The autostart entry linked onto a share that has not answered yet: the switch shows the stored
// state, says it is checking and takes no click, until the model has read the entry off the window's
// thread; then it shows what the entry says and takes clicks again.
TEST_F(GeneralSettingsTest, WhileTheLoginEntryIsCheckedTheSwitchSaysSoAndWaits) {
    // Every path answers at once except HeldLoginItem::kPlace, so only reading the entry is held
    // back.
    env.answersAtOnce = [](const std::string& path) { return path != HeldLoginItem::kPlace; };
    const auto entry = std::make_shared<HeldLoginItem>(true);
    // The settings file is stored and the environment built by hand so that the held entry
    // replaces env's login item before the model is constructed.
    store(app::AppStores::kSettingsFileName, configuredSettings());
    app::AppEnvironment environment = env.make();
    environment.loginItem = entry;
    const auto model = std::make_unique<app::AppModel>(std::move(environment));
    app::LoginItemSwitch login(*model, app::LoginItemSwitch::Note::shown);
    auto& toggle = child<QCheckBox>(login, QStringLiteral("launchAtLoginToggle"));
    auto& checking = child<QLabel>(login, QStringLiteral("launchAtLoginCheckingNote"));
    auto& failed = child<QLabel>(login, QStringLiteral("launchAtLoginFailedNote"));

    // Until release the switch is disabled and unchecked, as stored, with the checking note shown
    // and the failure note hidden; a click changes nothing.
    EXPECT_FALSE(toggle.isEnabled());
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_FALSE(checking.isHidden());
    EXPECT_TRUE(failed.isHidden());
    toggle.click();
    EXPECT_FALSE(toggle.isChecked());

    // After release the switch must become enabled within 10 seconds, then show the entry's state
    // as checked with both notes hidden.
    entry->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return toggle.isEnabled(); }, 10'000));
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_TRUE(checking.isHidden());
    EXPECT_TRUE(failed.isHidden());
}

}  // namespace
}  // namespace tovra::test
