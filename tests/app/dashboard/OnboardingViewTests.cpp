/*
 * Drives the first-run onboarding through its pages (step 0 to 2) by keyboard and clicks. It
 * checks which buttons are shown and enabled, that Continue follows the folder list, that a login
 * or notification choice is stored only when granted, and that Finish saves once and starts a
 * single scan. The fixture turns the shared spring off, so page changes land at once. Only the
 * slide test turns it back on, and TearDown restores it before the base fixture's teardown.
 * hosted() wraps the view in a bare QDialog, as the sheet holds it, so Return reaches the dialog's
 * default-button handling. Later tests cover a late notification answer, a scan already running,
 * the main window reopening the sheet, and the forward buttons' looks.
 */
#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "app/dashboard/OnboardingView.hpp"
#include "app/shell/MainWindow.hpp"
#include "app/shell/SharedSpring.hpp"
#include "app/shell/SheetPresenter.hpp"
#include "app/shell/Tints.hpp"
#include "app/shell/ViewSlots.hpp"
#include "tests/app/dashboard/support/DashboardFixture.hpp"
#include "tests/app/support/views/Looks.hpp"
#include "tests/app/support/views/Screenshots.hpp"

namespace tovra::test {
namespace {

using app::AppModel;
using app::OnboardingView;

class OnboardingViewTest : public DashboardFixture {
protected:
    // English is applied first so the expectations built with L10n::format match the view's texts,
    // and the spring is off so positions and visibility are final after each settle().
    void SetUp() override {
        app::L10n::apply(AppLanguage::en);
        app::SharedSpring::setEnabled(false);
    }
    void TearDown() override {
        // The spring is restored before the base teardown, so no later test inherits the disabled
        // state.
        app::SharedSpring::setEnabled(true);
        DashboardFixture::TearDown();
    }

    /// Settings of a first run: onboarding not done, no folders.
    [[nodiscard]] AppSettings firstRun() const {
        // Starts from the configured settings, so a first run differs only in these two fields.
        AppSettings settings = configuredSettings();
        settings.onboardingCompleted = false;
        settings.selectedRoots.clear();
        return settings;
    }

    /// The onboarding in a dialog of its own, as the sheet holds it (Return goes to the default button).
    [[nodiscard]] std::unique_ptr<QDialog> hosted(AppModel& model) {
        // The dialog owns the layout and the view through Qt parenting, so releasing the returned
        // pointer deletes all three.
        auto dialog = std::make_unique<QDialog>();
        auto* layout = new QVBoxLayout(dialog.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new OnboardingView(model, services(), dialog.get()));
        dialog->show();
        // EXPECT rather than ASSERT, since gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        settle();
        return dialog;
    }

    // The key goes to the window, not to a button, so QDialog's own Return handling chooses which
    // button is pressed.
    static void pressReturn(QWidget& window) {
        QTest::keyClick(&window, Qt::Key_Return);
        settle();
    }
};

TEST_F(OnboardingViewTest, TheRoadFromWelcomeToFinish) {
    // First-run settings, so the view opens at the welcome page with no folders.
    const auto model = makeSettingsModel(firstRun());
    const auto dialog = hosted(*model);
    auto& view = child<OnboardingView>(*dialog, QStringLiteral("onboardingView"));
    auto& back = child<QPushButton>(view, QStringLiteral("onboardingBack"));
    auto& next = child<QPushButton>(view, QStringLiteral("onboardingContinue"));
    auto& finish = child<QPushButton>(view, QStringLiteral("onboardingFinish"));
    auto& indicator = child<QWidget>(view, QStringLiteral("stepIndicator"));
    EXPECT_EQ(view.size(), OnboardingView::kSize);

    // Welcome: no way back, Continue ready, Return continues.
    EXPECT_EQ(view.step(), 0);
    EXPECT_FALSE(back.isVisible());
    EXPECT_TRUE(next.isEnabled());
    EXPECT_EQ(indicator.accessibleName(),
              app::L10n::format(QStringLiteral("onboarding.step"), {std::int64_t{1}}));
    // Return on the welcome page advances 0 → 1, and the indicator's accessible name follows with
    // the 1-based number, "onboarding.step" with 2.
    pressReturn(*dialog);
    EXPECT_EQ(view.step(), 1);
    EXPECT_EQ(indicator.accessibleName(),
              app::L10n::format(QStringLiteral("onboarding.step"), {std::int64_t{2}}));

    // Folders: Continue follows the list as it is edited.
    EXPECT_TRUE(back.isVisible());
    // With no folder yet, Continue is disabled, so the Return below leaves the view at step 1.
    EXPECT_FALSE(next.isEnabled());
    pressReturn(*dialog);
    EXPECT_EQ(view.step(), 1);
    // The picker's next answer is the home folder, so the Add click below adds exactly one folder.
    picker->answer = {QString::fromStdString(env.home)};
    child<QPushButton>(view, QStringLiteral("folderAdd")).click();
    settle();
    EXPECT_TRUE(next.isEnabled());
    // Removing the only folder disables Continue again: the button follows edits in both
    // directions.
    child<QAbstractButton>(view, QStringLiteral("folderRemove")).click();
    settle();
    EXPECT_FALSE(next.isEnabled());
    child<QPushButton>(view, QStringLiteral("folderAdd")).click();
    settle();
    // Going back to welcome and forward again keeps the added folder, so Continue stays enabled
    // and Return, with the focus on it, reaches step 2.
    back.click();
    settle();
    EXPECT_EQ(view.step(), 0);
    next.click();
    settle();
    next.setFocus();
    pressReturn(*dialog);
    ASSERT_EQ(view.step(), 2);

    // Access and preferences: Finish in Continue's place.
    EXPECT_FALSE(next.isVisible());
    EXPECT_TRUE(finish.isVisible());
    EXPECT_NE(view.findChild<QWidget*>(QStringLiteral("fullDiskAccessRow")), nullptr);

    // A refused login item leaves the box at what is stored, with no note.
    env.loginItem->refuse = true;
    auto& login = child<QCheckBox>(view, QStringLiteral("launchAtLoginToggle"));
    login.click();
    settle();
    EXPECT_FALSE(login.isChecked());
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("launchAtLoginFailedNote")), nullptr);

    // Notifications: nothing is stored until the answer, which is stored on the main thread.
    auto& notifications = child<QCheckBox>(view, QStringLiteral("notificationsToggle"));
    // The click alone must store nothing, and the box stays unchecked until the notifier answers.
    const int savesBefore = settingsSaves();
    notifications.click();
    EXPECT_FALSE(notifications.isChecked());
    EXPECT_EQ(settingsSaves(), savesBefore);
    ASSERT_TRUE(notifier->isAsked());
    bool storedOnMain = false;
    // The view is the connection's context, so the lambda is dropped with the view. It records
    // whether settingsChanged ran on the view's thread.
    QObject::connect(model.get(), &AppModel::settingsChanged, &view,
                     [&] { storedOnMain = QThread::currentThread() == view.thread(); });
    notifier->answer(true);
    // qWaitFor spins the event loop for up to 5000 ms, so an answer delivered as a queued call can
    // reach the model.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->settings().notificationsEnabled; }, 5'000));
    EXPECT_TRUE(storedOnMain);
    settle();
    EXPECT_TRUE(notifications.isChecked());

    // Finish: one save, then one scan.
    const int savesAtFinish = settingsSaves();
    finish.setFocus();
    pressReturn(*dialog);
    EXPECT_TRUE(model->settings().onboardingCompleted);
    EXPECT_EQ(settingsSaves(), savesAtFinish + 1);
    ASSERT_TRUE(env.scans->waitUntilRunning());
    EXPECT_EQ(env.scans->runs(), 1);
    env.scans->release();
    ASSERT_TRUE(waitFor(*model, &AppModel::scanStateChanged));
}

// Every keyboard-reachable button on each page is focused in turn and Return pressed. Only
// Continue or Finish may act: no picker message, no notification question and no change to the
// folders.
TEST_F(OnboardingViewTest, ReturnPressesOnlyContinueOrFinishWhicheverButtonHasTheFocus) {
    struct Case {
        const char* what;
        int step;
        bool folder;
    };
    const Case cases[] = {
        {"welcome", 0, false}, {"folders, none yet", 1, false}, {"folders, one", 1, true}, {"access", 2, true}};
    for (const Case& row : cases) {
        AppSettings settings = firstRun();
        if (row.folder) {
            settings.selectedRoots = {env.home};
        }
        // A fresh sheet at the page, for each of its buttons in turn.
        const auto sheetAtStep = [&](const std::unique_ptr<AppModel>& model) {
            auto dialog = hosted(*model);
            auto& view = child<OnboardingView>(*dialog, QStringLiteral("onboardingView"));
            for (int step = 0; step < row.step; ++step) {
                view.next();
            }
            settle();
            EXPECT_EQ(view.step(), row.step) << row.what;
            return dialog;
        };
        // Reachable means visible, enabled and accepting Tab focus, the buttons a keyboard user
        // can focus.
        const auto buttons = [](QDialog& dialog) {
            QList<QAbstractButton*> reachable;
            for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
                if (button->isVisible() && button->isEnabled() && (button->focusPolicy() & Qt::TabFocus)) {
                    reachable.append(button);
                }
            }
            return reachable;
        };
        // A first, throwaway sheet only counts the buttons. Welcome needs at least Continue, and
        // later pages need Back and a forward button.
        qsizetype count = 0;
        {
            const auto model = makeSettingsModel(settings);
            count = buttons(*sheetAtStep(model)).size();
            EXPECT_GE(count, row.step == 0 ? 1 : 2) << row.what;
        }
        // Each button gets a fresh model and sheet, so one press cannot affect the next. Index i
        // assumes findChildren lists the buttons in the same order on every build.
        for (qsizetype index = 0; index < count; ++index) {
            const auto model = makeSettingsModel(settings);
            const auto dialog = sheetAtStep(model);
            auto& view = child<OnboardingView>(*dialog, QStringLiteral("onboardingView"));
            QAbstractButton* button = buttons(*dialog).at(index);
            const std::string where = std::string(row.what) + ", focus on " +
                                      button->metaObject()->className() + " " + button->objectName().toStdString() +
                                      " \"" + button->text().toStdString() + "\"";
            // Cleared so that any message raised by this one press is caught.
            picker->messages.clear();
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Return);
            settle();
            EXPECT_TRUE(picker->messages.empty()) << where;
            EXPECT_FALSE(notifier->isAsked()) << where;
            EXPECT_EQ(model->settings().selectedRoots, settings.selectedRoots) << where;
            // On the last page every press is expected to finish. The scan it starts is released
            // and awaited before the next iteration.
            if (row.step == OnboardingView::kLastStep) {
                EXPECT_TRUE(model->settings().onboardingCompleted) << where;
                ASSERT_TRUE(env.scans->waitUntilRunning()) << where;
                env.scans->release();
                ASSERT_TRUE(waitFor(*model, &AppModel::scanStateChanged)) << where;
            } else {
                // Continue, or nothing while it waits for a folder.
                EXPECT_EQ(view.step(), row.folder || row.step == 0 ? row.step + 1 : row.step) << where;
                EXPECT_FALSE(model->settings().onboardingCompleted) << where;
            }
        }
    }
}

// The sheet is destroyed while the notification question is pending, and the later answer must
// still reach the model, which outlives the dialog.
TEST_F(OnboardingViewTest, ALateNotificationAnswerIsStoredAfterTheSheetIsGone) {
    const auto model = makeSettingsModel(firstRun());
    auto dialog = hosted(*model);
    auto& view = child<OnboardingView>(*dialog, QStringLiteral("onboardingView"));
    // Two steps forward reach the page that holds the notifications box.
    view.next();
    view.next();
    child<QCheckBox>(view, QStringLiteral("notificationsToggle")).click();
    ASSERT_TRUE(notifier->isAsked());
    dialog.reset();
    notifier->answer(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->settings().notificationsEnabled; }, 5'000));
}

TEST_F(OnboardingViewTest, ANewPageSlidesInFromTheTrailingEdgeWithTheSpring) {
    // The only test with the spring on; TearDown turns it on again in any case.
    app::SharedSpring::setEnabled(true);
    const auto model = makeSettingsModel(firstRun());
    OnboardingView view(*model, services());
    showAt(view, OnboardingView::kSize);
    // The welcome page's position is the resting place that every page settles at.
    const QPoint rest = view.findChild<QWidget*>(QStringLiteral("onboardingWelcome"))->pos();
    view.next();
    auto& folders = child<QWidget>(view, QStringLiteral("onboardingFolders"));
    // Right after next() the new page starts to the right of the resting place and must slide to
    // it within 2000 ms.
    EXPECT_GT(folders.x(), rest.x());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.pageOffset() == 0; }, 2'000));
    EXPECT_EQ(folders.pos(), rest);
}

TEST_F(OnboardingViewTest, FinishDuringAScanStartsNoSecondOne) {
    AppSettings settings = firstRun();
    settings.selectedRoots = {env.home};
    const auto model = makeSettingsModel(settings);
    // A scan is already running before the view exists, so Finish must mark onboarding done
    // without starting a second one: runs() stays 1.
    model->startScan();
    ASSERT_TRUE(env.scans->waitUntilRunning());
    OnboardingView view(*model, services());
    view.finish();
    EXPECT_TRUE(model->settings().onboardingCompleted);
    env.scans->release();
    ASSERT_TRUE(waitFor(*model, &AppModel::scanStateChanged));
    EXPECT_EQ(env.scans->runs(), 1);
}

TEST_F(OnboardingViewTest, TheSheetComesBackAtTheWelcomeWheneverOnboardingIsUndone) {
    AppSettings settings = firstRun();
    settings.selectedRoots = {env.home};
    const auto model = makeSettingsModel(settings);
    // The main window gets its onboarding view through this slot, built with the fixture's
    // services.
    auto views = std::make_shared<app::ViewSlots>();
    views->onboarding = [this](AppModel& m, QWidget* parent) {
        return new OnboardingView(m, services(), parent);
    };
    app::MainWindow window(
        *model, [] { return false; }, nullptr, views);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
    using Sheet = app::SheetPresenter::Sheet;
    // Onboarding isn't completed, so the window is expected to have presented the onboarding sheet
    // by itself once shown.
    QDialog* sheet = window.sheets().dialog(Sheet::onboarding);
    ASSERT_NE(sheet, nullptr);
    auto* view = sheet->findChild<OnboardingView*>();
    ASSERT_NE(view, nullptr);
    view->next();
    view->next();
    view->finish();
    settle();
    settle();
    EXPECT_EQ(window.sheets().dialog(Sheet::onboarding), nullptr);
    // Finish started a scan; it is released and awaited before onboarding is undone.
    env.scans->release();
    ASSERT_TRUE(waitFor(*model, &AppModel::scanStateChanged));

    // Storing onboardingCompleted = false must bring the sheet back with a new view at the welcome
    // page, not the old one at its last step.
    AppSettings undone = model->settings();
    undone.onboardingCompleted = false;
    model->setSettings(undone);
    settle();
    settle();
    ASSERT_NE(window.sheets().dialog(Sheet::onboarding), nullptr);
    auto* again = window.sheets().dialog(Sheet::onboarding)->findChild<OnboardingView*>();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->step(), 0);
}

TEST_F(OnboardingViewTest, ContinueAndFinishAreProminentFitTheirLabelsAndStandApartFromBack) {
    for (const Look& look : allLooks()) {
        applyLook(look);
        // Unlike firstRun(), the configured folders are kept, and only the completion flag and the
        // look's language change.
        AppSettings settings = configuredSettings();
        settings.onboardingCompleted = false;
        settings.language = look.language;
        const auto model = makeSettingsModel(settings);
        const auto dialog = hosted(*model);
        auto* view = dialog->findChild<OnboardingView*>();
        auto& back = child<QPushButton>(*view, QStringLiteral("onboardingBack"));
        // Step 2 shows Back and Continue, step 3 Back and Finish.
        for (const char* name : {"onboardingContinue", "onboardingFinish"}) {
            view->next();
            settle();
            auto& forward = child<QPushButton>(*view, QString::fromLatin1(name));
            ASSERT_TRUE(forward.isVisible() && back.isVisible()) << name;
            EXPECT_TRUE(test::isFilledWith(forward, app::accentColor()))
                << name << " " << look.suffix().toStdString();
            // For example, Back at x = 100 and 80 wide ends at 180, so the forward button must
            // start at 188 or later.
            EXPECT_GE(forward.x() - (back.x() + back.width()), 8) << name;
            for (const QPushButton* button : {&back, &forward}) {
                EXPECT_GE(test::labelRoom(*button), 8)
                    << button->text().toStdString() << " " << look.suffix().toStdString();
            }
        }
    }
    // Resets to the default look so later tests don't run in the last one applied.
    applyLook({});
}

}  // namespace
}  // namespace tovra::test
