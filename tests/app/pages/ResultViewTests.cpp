// The result page's items: a painted list as high as its rows inside the page's one scroll area.

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "app/pages/ExecutionSheet.hpp"
#include "app/pages/ResultBadge.hpp"
#include "app/pages/ResultItemList.hpp"
#include "app/pages/ResultView.hpp"
#include "app/shell/SharedSpring.hpp"
#include "app/shell/Tints.hpp"
#include "tests/app/pages/support/PagesFixture.hpp"
#include "tests/app/support/views/Looks.hpp"

namespace tovra::test {
namespace {

using app::ResultItemList;

constexpr int kResultWaitMs = 5'000;

/// `count` items moved to the Trash; item `longReason`, when given, failed with a reason that fits on
/// one line of a wide page only.
ExecutionReport reportOf(const std::string& home, int count, std::optional<int> longReason = {}) {
    ExecutionReport report;
    report.planID = Uuid::random();
    for (int n = 0; n < count; ++n) {
        ItemResult result;
        result.item.id = Uuid::random();
        result.item.category = FindingCategory::nodeModules;
        result.item.title = LocalizedText{"node_modules · project " + std::to_string(n), {}};
        result.item.target = Target::forPath(home + "/code/p" + std::to_string(n), std::nullopt);
        result.status = ItemStatus::succeeded;
        result.bytesMovedToTrash = 1'000'000 + n;
        if (longReason == n) {
            result.status = ItemStatus::failed;
            result.bytesMovedToTrash.reset();
            result.reason = LocalizedText{
                "The folder changed after the scan, so it was left where it is; scan again and build a "
                "new plan to clean it.",
                {}};
        }
        report.items.push_back(std::move(result));
    }
    return report;
}

class ResultViewTest : public PagesFixture {
protected:
    std::unique_ptr<app::ResultView> showPage(const ExecutionReport& report, QSize size) {
        model = makeModel();
        auto page = std::make_unique<app::ResultView>(*model, report, fileViewer);
        page->resize(size);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        settle();
        return page;
    }

    /// The sum of the rows' heights as the list lays them out.
    static int rowsHeight(const ResultItemList& list) {
        int height = 0;
        for (int n = 0; n < list.model()->rowCount(); ++n) {
            height += list.visualRect(list.model()->index(n, 0)).height();
        }
        return height;
    }

    static QScrollArea& scrollAreaOf(app::ResultView& page) {
        auto* area = page.findChild<QScrollArea*>();
        EXPECT_NE(area, nullptr);
        return *area;
    }

    std::unique_ptr<app::AppModel> model;
};

TEST_F(ResultViewTest, TheListIsAsHighAsItsRowsAndFollowsTheWidthAsAReasonWraps) {
    const auto page = showPage(reportOf(env.home, 30, 3), {1600, 700});
    ResultItemList& list = page->itemList();
    ASSERT_EQ(list.model()->rowCount(), 30);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.height() == rowsHeight(list); }, kResultWaitMs))
        << list.height() << " " << rowsHeight(list);
    const QModelIndex wrapping = list.model()->index(3, 0);
    const int oneLine = list.visualRect(wrapping).height();
    EXPECT_EQ(list.verticalScrollBar()->maximum(), 0) << "the list never scrolls itself";

    page->resize(700, 700);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return list.visualRect(wrapping).height() > oneLine && list.height() == rowsHeight(list); },
        kResultWaitMs))
        << list.height() << " " << rowsHeight(list);
    EXPECT_EQ(list.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(list.height(), list.heightForWidth(list.width()));
}

TEST_F(ResultViewTest, ThePageScrollsAsOneUnderTheWheelAndToTheRowTheKeyboardMovesTo) {
    const auto page = showPage(reportOf(env.home, 60), app::ExecutionSheet::kStartSize);
    ResultItemList& list = page->itemList();
    QScrollBar& bar = *scrollAreaOf(*page).verticalScrollBar();
    ASSERT_GT(bar.maximum(), 0);
    ASSERT_EQ(bar.value(), 0);

    // A wheel turned over the items scrolls the page: the list leaves it to its parents. Qt hands a
    // wheel event up the parents only when it comes from the window system, so the walk is done here.
    const QPoint over = list.viewport()->mapFrom(page.get(), QPoint(page->width() / 2, page->height() - 80));
    ASSERT_TRUE(list.viewport()->rect().contains(over));
    const QPoint global = list.viewport()->mapToGlobal(over);
    QWidget* taker = nullptr;
    for (QWidget* target = list.viewport(); target && !taker; target = target->parentWidget()) {
        QWheelEvent wheel(target->mapFromGlobal(global), global, {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        const bool handled = QApplication::sendEvent(target, &wheel);
        taker = handled && wheel.isAccepted() ? target : nullptr;
    }
    EXPECT_EQ(taker, scrollAreaOf(*page).viewport());
    EXPECT_GT(bar.value(), 0);

    // The last row made current comes into the page's view.
    list.setFocus();
    list.setCurrentIndex(list.model()->index(59, 0));
    QWidget& view = *scrollAreaOf(*page).viewport();
    const QRect row = list.visualRect(list.currentIndex());
    const QPoint top = list.viewport()->mapTo(&view, row.topLeft());
    EXPECT_GE(top.y(), 0);
    EXPECT_LE(top.y() + row.height(), view.height());

    // Page Up from the list turns the page by a page, not to the first row.
    const int before = bar.value();
    QTest::keyClick(&list, Qt::Key_PageUp);
    EXPECT_EQ(bar.value(), before - bar.pageStep());
    EXPECT_EQ(list.currentIndex().row(), 59);
}

TEST_F(ResultViewTest, ReturnPressesDoneAlsoFromTheList) {
    for (const bool fromList : {false, true}) {
        const auto page = showPage(reportOf(env.home, 3), app::ExecutionSheet::kStartSize);
        model->setExecution(app::ExecutionFinished{reportOf(env.home, 3)});
        ResultItemList& list = page->itemList();
        QWidget* target = page.get();
        if (fromList) {
            list.setFocus();
            list.setCurrentIndex(list.model()->index(1, 0));
            target = &list;
        }
        QTest::keyClick(target, Qt::Key_Return);
        EXPECT_TRUE(std::holds_alternative<app::ExecutionNone>(model->execution())) << fromList;
    }
}

TEST_F(ResultViewTest, OpenTrashShowsTheTrashOfTheEnvironmentsDataHome) {
    // The trasher moves into the environment's data home: the button opens that Trash, whatever the
    // process's own XDG_DATA_HOME says.
    const ScopedEnv elsewhere{"XDG_DATA_HOME", env.home + "/elsewhere"};
    const auto page = showPage(reportOf(env.home, 2), app::ExecutionSheet::kStartSize);
    ASSERT_NE(page->trashButton(), nullptr);
    page->trashButton()->click();
    EXPECT_EQ(fileViewer.trashShown, std::vector<std::string>{model->dataHome() + "/Trash/files"});
    EXPECT_EQ(model->dataHome(), env.home + "/.local/share");
}

TEST_F(ResultViewTest, AReportWithoutItemsKeepsAnEmptyCardUnderTheHeading) {
    const auto page = showPage(reportOf(env.home, 0), app::ExecutionSheet::kStartSize);
    EXPECT_EQ(page->itemList().model()->rowCount(), 0);
    EXPECT_EQ(page->itemList().height(), ResultItemList::kEmptyHeight);
}

TEST_F(ResultViewTest, TheBadgeEntersWithTheSpringAndCastsAShadowAndDoneIsProminent) {
    app::SharedSpring::setEnabled(true);
    const auto page = showPage(reportOf(env.home, 2), {720, 600});
    auto* badge = page->findChild<app::ResultBadge*>();
    ASSERT_NE(badge, nullptr);
    EXPECT_LT(badge->appearance(), 1.0) << "it starts small";
    const bool entered = QTest::qWaitFor([&] { return badge->appearance() == 1.0; }, kWaitMs);
    app::SharedSpring::setEnabled(false);
    ASSERT_TRUE(entered);

    // The disc's shadow falls below it: the wash under the disc is deeper than the wash above it.
    const QColor window = badge->palette().color(QPalette::Window);
    const int centre = app::ResultBadge::kSize / 2;
    const int outside = app::ResultBadge::kDisc / 2 + 5;
    const QColor above = test::drawnColor(*badge, {centre, centre - outside});
    const QColor below = test::drawnColor(*badge, {centre, centre + outside});
    EXPECT_GT(test::contrastRatio(below, window), test::contrastRatio(above, window) + 0.1);

    EXPECT_TRUE(test::isFilledWith(page->doneButton(), app::accentColor()));
}

}  // namespace
}  // namespace tovra::test
