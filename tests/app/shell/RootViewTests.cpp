/*
 * Checks the root view that pairs the sidebar list with the current page and the finding
 * inspector. Tests change the model's page, focus, search and language and check which page is
 * shown, which sidebar row is selected, when a page is built again and when the inspector appears.
 * ViewSlots supplies optional factories for pages and the inspector, and an empty slot falls back
 * to a placeholder. Sidebar header rows cannot be selected, and the recommendations row carries a
 * badge with the number of recommended findings.
 */
#include <QLabel>
#include <QListView>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/MainWindow.hpp"
#include "app/shell/PageFactory.hpp"
#include "app/shell/RootView.hpp"
#include "app/shell/SidebarModel.hpp"
#include "app/shell/ViewSlots.hpp"
#include "tests/app/shell/support/ShellFixture.hpp"
#include "tests/app/support/views/QtPrinters.hpp"

namespace tovra::test {
namespace {

using app::AppModel;
using app::MainWindow;
using app::RootView;
using app::SidebarItem;
using app::SidebarModel;

// Adds a helper that builds the expected title of a page from its sidebar item.
class RootViewTest : public ShellFixture {
protected:
    /// The text of "sidebar." + the item's raw value.
    static QString pageTitle(SidebarItem item) {
        // The key is "sidebar." followed by the item's stored text, so it matches the key the
        // window title is built from.
        return app::L10n::text(QStringLiteral("sidebar.") + QString::fromLatin1(storedText(item).data()));
    }
};

TEST_F(RootViewTest, EachPageHasItsTitleAndNoPageShowsTheSummaryWithNoRowHighlighted) {
    const auto model = makeModel();
    MainWindow window(*model, [] { return false; });
    RootView& root = window.rootView();
    for (const SidebarItem item : allCases<SidebarItem>()) {
        model->setSidebar(item);
        settle();
        EXPECT_EQ(window.windowTitle(), pageTitle(item)) << storedText(item);
        // Every page widget is named after its item, which is how the tests tell pages apart.
        EXPECT_EQ(root.page().objectName(), app::pageName(item));
        const QModelIndexList selected = root.sidebarList().selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1);
        // Exactly one row is selected, and that row maps back to the chosen item.
        EXPECT_EQ(root.sidebarModel().item(selected.front().row()), item);
    }
    // No page chosen still shows the summary page and title, but leaves every sidebar row
    // unselected.
    model->setSidebar(std::nullopt);
    settle();
    EXPECT_EQ(window.windowTitle(), pageTitle(SidebarItem::summary));
    EXPECT_EQ(root.page().objectName(), QStringLiteral("page.summary"));
    EXPECT_FALSE(root.sidebarList().selectionModel()->hasSelection());
}

TEST_F(RootViewTest, APageIsBuiltAgainOnlyWhenThePageOrTheLanguageChanges) {
    const auto model = makeModel(std::vector{sampleFinding("a")});
    RootView root(*model);
    const QWidget* first = &root.page();
    model->setFocusedFindingID("a");
    model->setSearchQuery(QStringLiteral("a"));
    settle();
    // Changing the focused finding or the search query keeps the same page widget, so these
    // changes update the page instead of building it again.
    EXPECT_EQ(&root.page(), first);

    model->setSidebar(SidebarItem::history);
    settle();
    const QWidget* history = &root.page();
    EXPECT_NE(history, first);

    // The language is changed through a copy of the whole settings, and that change alone is
    // enough to build the page again.
    AppSettings turkish = model->settings();
    turkish.language = AppLanguage::tr;
    model->setSettings(turkish);
    settle();
    EXPECT_NE(&root.page(), history);
}

TEST_F(RootViewTest, FilledSlotsGiveThePagesAndTheInspectorAndEmptyOnesThePlaceholders) {
    const auto model = makeModel(std::vector{sampleFinding("a")});
    // The slots are shared with the root view, and the inspector factory records each finding id
    // it is asked to show, so the test can count the calls.
    auto views = std::make_shared<app::ViewSlots>();
    std::vector<std::string> inspected;
    views->pages[SidebarItem::history] = [](AppModel&, QWidget* parent) {
        return new QLabel(QStringLiteral("history view"), parent);
    };
    views->inspector = [&inspected](AppModel&, const Finding& finding, QWidget* parent) {
        inspected.push_back(finding.id);
        return new QLabel(QStringLiteral("inspector view"), parent);
    };
    // The root view is made without a parent and with the filled slots as its third argument.
    RootView root(*model, nullptr, views);
    root.resize(1200, 700);
    root.show();

    model->setSidebar(SidebarItem::history);
    model->setFocusedFindingID("a");
    settle();
    auto* page = qobject_cast<QLabel*>(&root.page());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->text(), QStringLiteral("history view"));
    // The page made by the slot still gets the page name, so the root view names every page, not
    // only its own placeholders.
    EXPECT_EQ(page->objectName(), app::pageName(SidebarItem::history));
    // The inspector factory ran exactly once, for finding "a".
    EXPECT_EQ(inspected, std::vector<std::string>{"a"});
    const auto labels = root.inspector().findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QLabel* label) {
        return label->text() == QStringLiteral("inspector view");
    }));

    model->setSidebar(SidebarItem::largeFiles);
    settle();
    // No factory is set for large files, so the page shown is a placeholder rather than a label,
    // named in the same way.
    EXPECT_EQ(qobject_cast<QLabel*>(&root.page()), nullptr);
    EXPECT_EQ(root.page().objectName(), app::pageName(SidebarItem::largeFiles));
}

TEST_F(RootViewTest, HeadersCannotBeChosenAndTheArrowKeysPassOverThem) {
    const auto model = makeModel();
    RootView root(*model);
    root.show();
    QListView& list = root.sidebarList();
    const SidebarModel& rows = root.sidebarModel();
    // Rows 0, 3 and 6 are headers: they map to no item and have no selectable flag.
    for (const int header : {0, 3, 6}) {
        EXPECT_FALSE(rows.item(header));
        EXPECT_FALSE(rows.flags(rows.index(header)).testFlag(Qt::ItemIsSelectable));
    }

    list.setFocus();
    // From the starting page, Down goes to recommendations at row 2; the next Down passes over the
    // header at row 3 to large files at row 4.
    QTest::keyClick(&list, Qt::Key_Down);
    settle();
    EXPECT_EQ(model->sidebar(), SidebarItem::recommendations);
    QTest::keyClick(&list, Qt::Key_Down);
    settle();
    EXPECT_EQ(model->sidebar(), SidebarItem::largeFiles);
    QTest::keyClick(&list, Qt::Key_Up);
    settle();
    EXPECT_EQ(model->sidebar(), SidebarItem::recommendations);
    // Up from row 2 reaches summary at row 1, and the second Up cannot move onto the header at row
    // 0, so summary stays both the model's page and the list's current row.
    QTest::keyClick(&list, Qt::Key_Up);
    QTest::keyClick(&list, Qt::Key_Up);
    settle();
    EXPECT_EQ(model->sidebar(), SidebarItem::summary);
    EXPECT_EQ(list.currentIndex().row(), root.sidebarModel().row(SidebarItem::summary));
}

TEST_F(RootViewTest, TheBadgeCountsRecommendedFindingsWhateverTheSearch) {
    {
        const auto model = makeModel(std::vector<Finding>{});
        RootView root(*model);
        // With no findings the badge on row 2, the recommendations row, is 0 rather than empty.
        EXPECT_EQ(root.sidebarModel().data(root.sidebarModel().index(2), SidebarModel::BadgeRole).toInt(), 0);
    }
    const auto model = makeModel(std::vector{sampleFinding("a"), sampleFinding("b"), sampleFinding("c")});
    ASSERT_EQ(model->recommendations().size(), 3u);
    RootView root(*model);
    // A query that matches nothing does not lower the badge: it still counts all three recommended
    // findings, and every other row shows 0.
    model->setSearchQuery(QStringLiteral("no such finding"));
    settle();
    const SidebarModel& rows = root.sidebarModel();
    for (int row = 0; row < rows.rowCount(); ++row) {
        const int badge = rows.data(rows.index(row), SidebarModel::BadgeRole).toInt();
        EXPECT_EQ(badge, rows.item(row) == SidebarItem::recommendations ? 3 : 0) << row;
    }
}

TEST_F(RootViewTest, ChoosingAnotherPageClearsTheFocusAndTheSamePageKeepsIt) {
    const auto model = makeModel(std::vector{sampleFinding("a"), sampleFinding("b")});
    RootView root(*model);
    root.resize(1200, 700);
    root.show();
    model->setSidebar(SidebarItem::recommendations);
    model->setFocusedFindingID("a");
    settle();
    ASSERT_TRUE(root.inspector().isVisible());
    // With a focused finding and a 1200-pixel-wide view, the inspector is shown at its fixed
    // width.
    EXPECT_EQ(root.inspector().width(), RootView::kInspectorWidth);

    QListView& list = root.sidebarList();
    const QModelIndex same = root.sidebarModel().index(root.sidebarModel().row(SidebarItem::recommendations));
    // Clicking the row of the page already shown keeps the focused finding and the inspector.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(same).center());
    settle();
    EXPECT_EQ(model->focusedFindingID(), std::optional<std::string>("a"));
    EXPECT_TRUE(root.inspector().isVisible());

    const QModelIndex other = root.sidebarModel().index(root.sidebarModel().row(SidebarItem::largeFiles));
    // Clicking another page clears the focused finding, which hides the inspector.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(other).center());
    settle();
    EXPECT_EQ(model->sidebar(), SidebarItem::largeFiles);
    EXPECT_EQ(model->focusedFindingID(), std::nullopt);
    EXPECT_FALSE(root.inspector().isVisible());
}

TEST_F(RootViewTest, TheInspectorShowsOnlyAFindingOfTheSessionAndItsCloseClearsTheFocus) {
    const auto model = makeModel(std::vector{sampleFinding("a"), sampleFinding("b")});
    RootView root(*model);
    root.resize(1200, 700);
    root.show();

    // An id that is not in the session shows no inspector.
    model->setFocusedFindingID("nowhere");
    settle();
    EXPECT_FALSE(root.inspector().isVisible());

    model->setFocusedFindingID("b");
    settle();
    ASSERT_TRUE(root.inspector().isVisible());
    auto* close = root.inspector().findChild<QAbstractButton*>(QStringLiteral("inspectorClose"));
    ASSERT_NE(close, nullptr);
    close->click();
    // The close button clears the focus at once, before settle(), while hiding the inspector waits
    // for settle().
    EXPECT_EQ(model->focusedFindingID(), std::nullopt);
    settle();
    EXPECT_FALSE(root.inspector().isVisible());

    // A scan whose session no longer holds the focused finding hides the inspector.
    model->setFocusedFindingID("a");
    settle();
    ASSERT_TRUE(root.inspector().isVisible());
    // The next session holds only "b" and finishes at once, so after sessionChanged the focused
    // "a" is no longer in the session.
    env.scans->prepareSession(sampleSession({sampleFinding("b")}, 1));
    env.scans->finishAtOnce(true);
    model->startScan();
    ASSERT_TRUE(waitFor(*model, &AppModel::sessionChanged));
    settle();
    EXPECT_FALSE(root.inspector().isVisible());
}

}  // namespace
}  // namespace tovra::test
