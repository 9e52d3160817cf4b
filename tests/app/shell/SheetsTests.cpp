/*
 * Drives the main window's sheet presenter through model changes and key presses, then checks
 * which sheet is up. Onboarding ignores Escape and the close button and goes only through its
 * finish button, which marks the settings, saves them once and starts a scan. The category sheet
 * follows the model's category value: each new category gets a new dialog, and Escape clears the
 * value. Building a cleanup plan replaces the category sheet with the cleanup sheet, and Escape
 * there ends the review. The model changes at once, and the shown sheet follows only after
 * settle().
 */
#include <QAbstractButton>
#include <QDialog>
#include <QTest>
#include <gtest/gtest.h>

#include "app/model/AppModel.hpp"
#include "app/shell/MainWindow.hpp"
#include "app/shell/SheetPresenter.hpp"
#include "tests/app/shell/support/ShellFixture.hpp"

namespace tovra::test {
namespace {

using app::AppModel;
using app::MainWindow;
using Sheet = app::SheetPresenter::Sheet;

class SheetsTest : public ShellFixture {
protected:
    /// Escape, then the window's close button, on the sheet that is up.
    static void escapeAndClose(QDialog& dialog) {
        // Escape goes to the dialog first and close() then acts as the window's close button, with
        // settle() after each so the presenter has reacted before the caller checks that the sheet
        // is still up.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        settle();
        dialog.close();
        settle();
    }
};

TEST_F(SheetsTest, OnboardingStaysUpUntilItsEndWhichSavesAndStartsTheFirstScan) {
    AppSettings fresh = configuredSettings();
    // Only this flag differs from the configured settings, so onboarding is the one reason a sheet
    // shows at start.
    fresh.onboardingCompleted = false;
    const auto model = makeModel(std::nullopt, fresh);
    MainWindow window(*model, [] { return false; });
    window.show();
    settle();
    app::SheetPresenter& sheets = window.sheets();
    ASSERT_EQ(sheets.shownSheet(), Sheet::onboarding);
    QDialog* onboarding = sheets.dialog(Sheet::onboarding);
    ASSERT_TRUE(onboarding->isVisible());
    // Window-modal blocks only the main window it belongs to, not the rest of the application.
    EXPECT_EQ(onboarding->windowModality(), Qt::WindowModal);

    escapeAndClose(*onboarding);
    EXPECT_EQ(sheets.shownSheet(), Sheet::onboarding);
    EXPECT_TRUE(onboarding->isVisible());
    EXPECT_FALSE(model->settings().onboardingCompleted);

    // The count is read just before the click, so the one extra save is the one caused by
    // finishing.
    const int savesBefore = env.counts->savesOf(app::AppStores::kSettingsFileName);
    onboarding->findChild<QAbstractButton*>(QStringLiteral("onboardingFinish"))->click();
    settle();
    EXPECT_TRUE(model->settings().onboardingCompleted);
    EXPECT_EQ(env.counts->savesOf(app::AppStores::kSettingsFileName), savesBefore + 1);
    EXPECT_TRUE(env.scans->waitUntilRunning());
    EXPECT_EQ(sheets.shownSheet(), std::nullopt);
}

TEST_F(SheetsTest, TheCategorySheetFollowsItsValueAndClosingClearsIt) {
    const auto model = makeModel(std::vector{sampleFinding("a")});
    MainWindow window(*model, [] { return false; });
    window.show();
    app::SheetPresenter& sheets = window.sheets();
    model->setCategorySheet(FindingCategory::nodeModules);
    settle();
    ASSERT_EQ(sheets.shownSheet(), Sheet::category);
    QDialog* first = sheets.dialog(Sheet::category);
    EXPECT_TRUE(first->isVisible());

    // Another category: a sheet of its own.
    model->setCategorySheet(FindingCategory::dockerImage);
    settle();
    ASSERT_EQ(sheets.shownSheet(), Sheet::category);
    QDialog* second = sheets.dialog(Sheet::category);
    // Each category gets its own dialog object, so the pointer changes even though the sheet kind
    // stays the same.
    EXPECT_NE(second, first);

    QTest::keyClick(second, Qt::Key_Escape);
    // Escape clears the model's value at once, before any events run; the presenter drops the
    // sheet only after settle().
    EXPECT_EQ(model->categorySheet(), std::nullopt);
    settle();
    EXPECT_EQ(sheets.shownSheet(), std::nullopt);
}

TEST_F(SheetsTest, TheCleanupSheetClosesTheCategorySheetAndEscapeWhileReviewingEndsIt) {
    const auto model = makeModel(std::vector{sampleFinding("a")});
    MainWindow window(*model, [] { return false; });
    window.show();
    app::SheetPresenter& sheets = window.sheets();
    model->setCategorySheet(FindingCategory::nodeModules);
    settle();
    ASSERT_EQ(sheets.shownSheet(), Sheet::category);

    // Selecting the finding and building a plan moves execution into reviewing, which brings up
    // the cleanup sheet and clears the category value.
    model->toggleSelection(*model->finding("a"));
    model->buildPlan();
    settle();
    ASSERT_TRUE(std::holds_alternative<app::ExecutionReviewing>(model->execution()));
    ASSERT_EQ(sheets.shownSheet(), Sheet::cleanup);
    EXPECT_EQ(model->categorySheet(), std::nullopt);

    QTest::keyClick(sheets.dialog(Sheet::cleanup), Qt::Key_Escape);
    // Escape on the cleanup sheet returns execution to none at once; the sheet disappears only
    // after settle().
    EXPECT_TRUE(std::holds_alternative<app::ExecutionNone>(model->execution()));
    settle();
    EXPECT_EQ(sheets.shownSheet(), std::nullopt);
}

}  // namespace
}  // namespace tovra::test
