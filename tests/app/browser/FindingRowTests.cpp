// Rows driven like a user: clicks on the checkbox and the body, a double-click, a row that cannot be
// selected, and the keyboard; a selection change redraws rows without resetting the list.

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "app/browser/FindingList.hpp"
#include "app/browser/FindingListModel.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "tests/app/browser/support/BrowserFixture.hpp"
#include "tests/app/support/OutsizedText.hpp"
#include "tests/app/support/views/Looks.hpp"

namespace tovra::test {
namespace {

// The model holds two selectable findings and one in use; the list shows icons, focuses on a body
// click and insets its dividers by 60.
class FindingRowTest : public BrowserFixture {
protected:
    void SetUp() override {
        model = makeModel(
            std::vector{sampleFinding("a"), sampleFinding("b"), withInUse(sampleFinding("locked"))});
        list = std::make_unique<app::FindingList>(
            *model,
            app::FindingRowDelegate::Options{
                .showIcon = true, .focusOnClick = true, .dividerInset = 60, .dividerAboveFirst = false},
            false);
        // The snapshot is kept as a member so a later setFindings can pass references into the
        // same vector again.
        snapshot = std::make_shared<const std::vector<Finding>>(model->visibleFindings());
        list->listModel().setFindings(snapshot, app::refsOf(*snapshot));
        list->resize(600, 400);
        list->show();
        // settle() lets the list lay out its rows, so visualRect gives real geometry for the click
        // helpers.
        settle();
    }

    static Finding withInUse(Finding finding) {
        finding.protection = ProtectionState::inUse;
        return finding;
    }

    // rowOf's result is dereferenced without a check, so every id passed here must be in the list.
    [[nodiscard]] QRect rowRect(const std::string& id) const {
        return list->visualRect(list->listModel().index(*list->listModel().rowOf(id)));
    }
    // The click point comes from the delegate's own checkboxRect, so a click lands where the box
    // is drawn.
    [[nodiscard]] QPoint checkbox(const std::string& id) const {
        return list->rowDelegate().checkboxRect(rowRect(id)).center();
    }
    [[nodiscard]] QPoint body(const std::string& id) const { return rowRect(id).center(); }

    std::unique_ptr<app::AppModel> model;
    std::unique_ptr<app::FindingList> list;
    app::FindingSnapshot snapshot;
};

// A checkbox click changes the selection only: the focused finding stays "b" and the current index
// does not move.
TEST_F(FindingRowTest, TheCheckboxTogglesWithoutMovingTheFocusOrTheCurrentRow) {
    model->setFocusedFindingID("b");
    const QModelIndex current = list->currentIndex();
    click(list->viewport(), checkbox("a"));
    EXPECT_EQ(model->selection(), (app::FindingIDs{"a"}));
    EXPECT_EQ(model->focusedFindingID(), "b");
    EXPECT_EQ(list->currentIndex(), current);
    click(list->viewport(), checkbox("a"));
    EXPECT_TRUE(model->selection().empty());
}

TEST_F(FindingRowTest, ADoubleClickOnTheCheckboxTogglesOnce) {
    // Through the window, as the system delivers it: press, release, press, double-click, release.
    QWindow* window = list->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    // The position is mapped from the viewport to the list, which is the shown top-level window
    // here, since window events take window coordinates.
    QTest::mouseDClick(window, Qt::LeftButton, {}, list->viewport()->mapTo(list.get(), checkbox("a")));
    settle();
    // The two presses of a double click must give a single toggle, leaving "a" selected rather
    // than cleared again; on a body, the focus must end on "b" rather than toggling back off.
    EXPECT_EQ(model->selection(), (app::FindingIDs{"a"}));
    QTest::mouseDClick(window, Qt::LeftButton, {}, list->viewport()->mapTo(list.get(), body("b")));
    settle();
    EXPECT_EQ(model->focusedFindingID(), "b");
}

// Clicking the in-use row's checkbox changes neither the selection nor the focus.
TEST_F(FindingRowTest, ARowThatCannotBeSelectedIgnoresItsCheckbox) {
    click(list->viewport(), checkbox("locked"));
    EXPECT_TRUE(model->selection().empty());
    EXPECT_EQ(model->focusedFindingID(), std::nullopt);
    const int row = *list->listModel().rowOf("locked");
    EXPECT_FALSE(list->listModel().state(row).selectable);
    // The help key depends on both flags: (false, false) gives notSelectable, (false, true) gives
    // locked and (true, true) gives select.
    EXPECT_EQ(app::checkboxHelpKey(false, false), QStringLiteral("row.notSelectable.help"));
    EXPECT_EQ(app::checkboxHelpKey(false, true), QStringLiteral("row.locked.help"));
    EXPECT_EQ(app::checkboxHelpKey(true, true), QStringLiteral("row.select.help"));
}

// A body click focuses its row, a click on another row moves the focus, and a second click on the
// same row clears it; the selection is never touched.
TEST_F(FindingRowTest, ABodyClickTogglesTheFocus) {
    click(list->viewport(), body("a"));
    EXPECT_EQ(model->focusedFindingID(), "a");
    click(list->viewport(), body("b"));
    EXPECT_EQ(model->focusedFindingID(), "b");
    click(list->viewport(), body("b"));
    EXPECT_EQ(model->focusedFindingID(), std::nullopt);
    EXPECT_TRUE(model->selection().empty());
}

// Space toggles the selection of the current row and Return focuses it; a second Space deselects
// it again.
TEST_F(FindingRowTest, SpaceTogglesAndReturnFocusesTheCurrentRow) {
    list->setFocus();
    list->setCurrentIndex(list->listModel().index(*list->listModel().rowOf("b")));
    QTest::keyClick(list.get(), Qt::Key_Space);
    EXPECT_EQ(model->selection(), (app::FindingIDs{"b"}));
    QTest::keyClick(list.get(), Qt::Key_Return);
    EXPECT_EQ(model->focusedFindingID(), "b");
    QTest::keyClick(list.get(), Qt::Key_Space);
    EXPECT_TRUE(model->selection().empty());
}

// Ticking "b" must emit exactly one dataChanged, for b's row, and a body click adds none; passing
// a fresh copy of the same findings changes nothing, while a shorter list of references must reset
// the model.
TEST_F(FindingRowTest, SelectionAndFocusRedrawOnlyTheirRowsAndNeverReset) {
    QSignalSpy resets(&list->listModel(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(&list->listModel(), &QAbstractItemModel::dataChanged);
    click(list->viewport(), checkbox("b"));
    ASSERT_EQ(changes.size(), 1);
    const auto changed = changes.takeFirst().at(0).value<QModelIndex>();
    EXPECT_EQ(changed.row(), *list->listModel().rowOf("b"));
    click(list->viewport(), body("a"));
    EXPECT_EQ(changes.size(), 1);
    // The same findings again (a new copy): nothing to redraw.
    auto copy = std::make_shared<const std::vector<Finding>>(model->visibleFindings());
    list->listModel().setFindings(copy, app::refsOf(*copy));
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(resets.size(), 0);
    // Other findings: a reset.
    list->listModel().setFindings(copy, {&copy->front()});
    EXPECT_EQ(resets.size(), 1);
}

// Each row is exposed as a Button with no children of its own, named from the
// row.select.accessibility text filled with the row's display text, and placed in global
// coordinates.
TEST_F(FindingRowTest, EachRowIsOneButtonSelectedWhileItsFindingIsFocused) {
    QAccessibleInterface* listAccessible = QAccessible::queryAccessibleInterface(list.get());
    ASSERT_NE(listAccessible, nullptr);
    ASSERT_EQ(listAccessible->childCount(), 3);
    const int rowB = *list->listModel().rowOf("b");
    QAccessibleInterface* row = listAccessible->child(rowB);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::Button);
    EXPECT_EQ(row->childCount(), 0);
    EXPECT_EQ(row->parent(), listAccessible);
    EXPECT_EQ(listAccessible->indexOfChild(row), rowB);
    EXPECT_EQ(row->text(QAccessible::Name),
              app::L10n::format(QStringLiteral("row.select.accessibility"),
                                {list->listModel().index(rowB).data().toString()}));
    EXPECT_EQ(row->rect(), QRect(list->viewport()->mapToGlobal(rowRect("b").topLeft()), rowRect("b").size()));
    EXPECT_FALSE(row->state().selected);

    // Only the focused finding reads as selected; a ticked checkbox does not.
    model->setFocusedFindingID("b");
    // This ticks the first visible finding, yet child 0 must still read as unselected, because
    // only focus counts as selected here.
    model->toggleSelection(model->visibleFindings().front());
    EXPECT_TRUE(row->state().selected);
    EXPECT_FALSE(listAccessible->child(0)->state().selected);

    // Pressing it acts as a click on its body: the focus goes.
    QAccessibleActionInterface* actions = row->actionInterface();
    ASSERT_NE(actions, nullptr);
    // The press action on the focused row acts like a body click, so it clears the focus and the
    // row no longer reads as selected.
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(model->focusedFindingID(), std::nullopt);
    EXPECT_FALSE(row->state().selected);

    // A shorter list: the rows beyond it are gone, not stale.
    list->listModel().setFindings(snapshot, {&snapshot->front()});
    // After setFindings shrinks the list to one row, child(rowB) must return null and the old
    // interface must report itself invalid.
    EXPECT_EQ(listAccessible->childCount(), 1);
    EXPECT_EQ(listAccessible->child(rowB), nullptr);
    EXPECT_FALSE(row->isValid());
}

// Combining marks stack above and below their letter, as high as there are marks: a row paints them only
// inside itself, never over the rows around it.
TEST_F(FindingRowTest, MarksStackedOnALetterPaintOnlyInsideTheirRow) {
    Finding finding = sampleFinding("z");
    finding.title = LocalizedText{stackedMarks("Z"), {}};
    finding.technicalName = stackedMarks("q", "\xCC\xA3");  // dots below
    // The model, list and snapshot from SetUp are replaced, so this test paints its single finding
    // with no extra options.
    model = makeModel(std::vector{finding});
    list =
        std::make_unique<app::FindingList>(*model, app::FindingRowDelegate::Options{.showIcon = true}, false);
    snapshot = std::make_shared<const std::vector<Finding>>(model->visibleFindings());
    list->listModel().setFindings(snapshot, app::refsOf(*snapshot));

    list->resize(600, 400);
    // The row is painted at the delegate's height; pixels must appear inside that height and none
    // outside it.
    const RowPixels pixels = paintedRow(*list, list->listModel().index(0), list->rowDelegate().rowHeight());
    EXPECT_GT(pixels.inside, 0);
    EXPECT_EQ(pixels.outside, 0);
}

TEST_F(FindingRowTest, RowHeightFollowsTheFont) {
    const int normal = list->rowDelegate().rowHeight();
    const QFont original = QApplication::font();
    QFont large = original;
    // Doubling the point size through QApplication::setFont must raise rowHeight by more than 10
    // pixels, so the height is worked out from the current font; the original font is restored
    // afterwards, and since EXPECT does not return early, it is restored even when the check
    // fails.
    large.setPointSizeF(large.pointSizeF() * 2);
    QApplication::setFont(large);
    EXPECT_GT(list->rowDelegate().rowHeight(), normal + 10);
    QApplication::setFont(original);
}

}  // namespace
}  // namespace tovra::test
