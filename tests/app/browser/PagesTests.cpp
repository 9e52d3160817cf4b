// The three finding pages and their blocks: opening and selecting by header, the large-files page's
// states, expand and collapse all, blocks kept across refreshes, and the selection bar's shortcut.

#include <QAbstractButton>
#include <QAccessible>
#include <QHBoxLayout>
#include <QListWidget>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <variant>

#include "app/browser/AppsProjectsView.hpp"
#include "app/browser/CategoryBlock.hpp"
#include "app/browser/FindingList.hpp"
#include "app/browser/FindingListModel.hpp"
#include "app/browser/FindingListView.hpp"
#include "app/browser/PageHeader.hpp"
#include "app/browser/RecommendationsView.hpp"
#include "app/browser/SelectionBar.hpp"
#include "app/dashboard/ScanButton.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/BoundedQString.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/Pill.hpp"
#include "app/shell/SharedSpring.hpp"
#include "app/shell/Tints.hpp"
#include "tests/app/browser/support/BrowserFixture.hpp"
#include "tests/app/support/OutsizedText.hpp"
#include "tests/app/support/views/Looks.hpp"
#include "tests/app/support/views/QtPrinters.hpp"

namespace tovra::test {
namespace {

// Exercises the three finding pages (apps and projects, recommendations, large files) over an
// AppModel built by the BrowserFixture. Each test makes a model from sample findings, shows a page
// and runs pending events with settle(). It then drives headers, buttons, keys or model setters
// and checks both the widgets and the model. Expansion and selection are held by the model, so
// header clicks are checked through expandedGroups() and selection(), and blocks are found by
// group keys such as "apps-nodeModules". The spring tests enable SharedSpring only within their
// own scope and leave it disabled afterwards.
Finding inUse(Finding finding) {
    finding.protection = ProtectionState::inUse;
    return finding;
}

// Builds a large-file finding of the given byte size, classed as user data; a container id names
// another finding the file lies within, as "inner" lies within "big" in LargeFilesPageStates,
// while the default leaves the file standing alone.
Finding largeFile(const std::string& id, std::int64_t bytes, std::optional<std::string> container = {}) {
    Finding finding = sampleFinding(id, FindingCategory::largeFile, bytes);
    finding.dataClass = DataClass::userData;
    finding.containedIn = std::move(container);
    return finding;
}

// Fixture for these tests, adding only a helper that picks where to click a block's header.
class PagesTest : public BrowserFixture {
protected:
    // The point is taken from the header's current size, so it is only meaningful once the page
    // has been shown and settled.
    static QPoint headerPoint(app::CategoryBlock& block) {
        // The chevron's side of the header, away from the select-all box.
        return {block.header().width() / 2, block.header().height() / 2};
    }
};

// Three findings share one block while "c" is in use, so the block's count and its select-all
// disagree on purpose.
TEST_F(PagesTest, AHeaderClickOpensAndClosesItsBlockAndSelectAllOnlySelects) {
    const auto model =
        makeModel(std::vector{sampleFinding("a"), sampleFinding("b"), inUse(sampleFinding("c"))});
    app::AppsProjectsView page(*model);
    page.resize(900, 700);
    page.show();
    settle();
    app::CategoryBlock* block = page.blocks().block("apps-nodeModules");
    ASSERT_NE(block, nullptr);
    // No group key is in the model's expanded set yet, so the block starts closed and its list is
    // hidden.
    EXPECT_FALSE(block->isOpen());
    EXPECT_FALSE(block->list().isVisible());
    // The count label counts all three findings, the in-use one included.
    EXPECT_EQ(block->groupHeader().countLabel().text(),
              app::L10n::plural(QStringLiteral("summary.items"), 3));

    // Opening is recorded in the model as the block's group key, not only in the widget.
    click(&block->header(), headerPoint(*block));
    settle();
    EXPECT_EQ(model->expandedGroups(), (std::set<std::string>{"apps-nodeModules"}));
    EXPECT_TRUE(block->list().isVisible());

    QAbstractButton& selectAll = block->groupHeader().selectAllButton();
    selectAll.click();
    settle();
    // Select-all takes only "a" and "b", leaving the in-use "c" out, yet the header's state still
    // reads all.
    EXPECT_EQ(model->selection(), (app::FindingIDs{"a", "b"}));
    EXPECT_EQ(block->groupHeader().selectAllState(), app::SelectAllState::all);
    EXPECT_TRUE(block->isOpen());
    // A second press from the all state empties the selection and leaves the expanded set
    // untouched.
    click(&selectAll, selectAll.rect().center());
    settle();
    EXPECT_TRUE(model->selection().empty());
    EXPECT_EQ(model->expandedGroups(), (std::set<std::string>{"apps-nodeModules"}));

    click(&block->header(), headerPoint(*block));
    settle();
    EXPECT_TRUE(model->expandedGroups().empty());
    // Closing does not rebuild the block: the page hands back the same object.
    EXPECT_EQ(page.blocks().block("apps-nodeModules"), block);
}

// The header exposes itself to accessibility as a button whose description is the action a press
// will take.
TEST_F(PagesTest, AHeaderReadsAsAButtonThatSaysWhatAPressDoes) {
    const auto model = makeModel(std::vector{sampleFinding("a"), sampleFinding("b")});
    app::AppsProjectsView page(*model);
    page.resize(900, 600);
    page.show();
    settle();
    app::CategoryBlock* block = page.blocks().block("apps-nodeModules");
    ASSERT_NE(block, nullptr);
    QAccessibleInterface* header = QAccessible::queryAccessibleInterface(&block->header());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->role(), QAccessible::Button);
    EXPECT_FALSE(header->text(QAccessible::Name).isEmpty());
    // Closed, the description offers expandAll; after the press it must switch to collapseAll.
    EXPECT_EQ(header->text(QAccessible::Description), app::L10n::text(QStringLiteral("action.expandAll")));
    ASSERT_NE(header->actionInterface(), nullptr);
    // Pressing through the accessible action must open the block just as a mouse click does.
    header->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_TRUE(block->isOpen());
    EXPECT_EQ(header->text(QAccessible::Description), app::L10n::text(QStringLiteral("action.collapseAll")));
}

TEST_F(PagesTest, WithTheSpringABlockOpensAndClosesOverTime) {
    const auto model = makeModel(std::vector{sampleFinding("a"), sampleFinding("b")});
    app::AppsProjectsView page(*model);
    page.resize(900, 600);
    page.show();
    settle();
    app::CategoryBlock* block = page.blocks().block("apps-nodeModules");
    ASSERT_NE(block, nullptr);
    // Enables the spring for this test only; the destructor turns it off again even when an ASSERT
    // returns early.
    struct SpringOn {
        SpringOn() { app::SharedSpring::setEnabled(true); }
        ~SpringOn() { app::SharedSpring::setEnabled(false); }
    } const spring;
    // The open list is two rows high, one per finding "a" and "b".
    const int full = 2 * block->list().rowDelegate().rowHeight();
    model->setExpandedGroups({"apps-nodeModules"});
    settle();
    // Not there at once: the rows unfold.
    EXPECT_LT(block->list().height(), full);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return block->list().isVisible() && block->list().height() == full; }, 2'000));
    model->setExpandedGroups({});
    settle();
    // Closing runs over time too, and the list is hidden only once the animation ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return block->list().isHidden(); }, 2'000));
}

// Checks both the bar's fade and its position while it animates in and out.
TEST_F(PagesTest, WithTheSpringTheSelectionBarRisesFadingInAndFallsBackFadingOut) {
    const auto model = makeModel(std::vector{sampleFinding("a")});
    app::AppsProjectsView page(*model);
    page.resize(900, 600);
    page.show();
    settle();
    app::SelectionBar& bar = page.selectionBar();
    struct SpringOn {
        SpringOn() { app::SharedSpring::setEnabled(true); }
        ~SpringOn() { app::SharedSpring::setEnabled(false); }
    } const spring;

    model->setSelection({sampleFinding("a")}, true);
    settle();
    ASSERT_TRUE(bar.isVisible());
    // Not in place at once: it starts below and transparent.
    EXPECT_LT(bar.fade(), 1.0);
    // At rest the bar sits kMargin above the page's bottom edge, so at page height 600 its rest y
    // is 600 minus kMargin minus the bar's height; while rising it is still lower than that.
    EXPECT_GT(bar.y(), page.height() - app::SelectionBar::kMargin - bar.height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.fade() == 1.0; }, 2'000));
    const QPoint rest = bar.pos();
    EXPECT_EQ(rest.y(), page.height() - app::SelectionBar::kMargin - bar.height());

    model->clearSelection();
    settle();
    // Still there, falling back and fading, then gone.
    EXPECT_TRUE(bar.isVisible());
    // Partway through falling back, the fade is below 1 and the bar is below its rest point at the
    // same time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.fade() < 1.0 && bar.y() > rest.y(); }, 2'000));
    EXPECT_TRUE(bar.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.isHidden(); }, 2'000));
    // Once hidden, the fade has reached exactly 0.
    EXPECT_EQ(bar.fade(), 0.0);

    // Selected again while it falls back: it comes back up in full.
    model->setSelection({sampleFinding("a")}, true);
    settle();
    model->clearSelection();
    settle();
    // Waiting 50 ms lets the fall-back get underway before the selection comes back.
    QTest::qWait(50);
    model->setSelection({sampleFinding("a")}, true);
    settle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.fade() == 1.0 && bar.pos() == rest; }, 2'000));
    // Waiting past a full spring duration checks that the earlier fall-back does not later hide or
    // move the bar.
    QTest::qWait(app::SharedSpring::kDurationMs + 100);
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.pos(), rest);
}

// A search forces every shown block open, whatever the expanded set holds.
TEST_F(PagesTest, DuringASearchEveryBlockIsOpenAndAClickOnlyDropsItsKey) {
    const auto model =
        makeModel(std::vector{sampleFinding("a"), sampleFinding("b", FindingCategory::appCache)});
    app::AppsProjectsView page(*model);
    page.show();
    model->setExpandedGroups({"apps-nodeModules"});
    model->setSearchQuery(QStringLiteral("a"));
    settle();
    // The query "a" matches only finding "a", so the appCache block with "b" is not shown.
    ASSERT_EQ(page.blocks().blocks().size(), 1U);
    app::CategoryBlock* block = page.blocks().block("apps-nodeModules");
    ASSERT_NE(block, nullptr);
    click(&block->header(), headerPoint(*block));
    settle();
    // During the search a header click only removes the key from the expanded set; the block stays
    // open.
    EXPECT_TRUE(model->expandedGroups().empty());
    EXPECT_TRUE(block->isOpen());
    model->setSearchQuery({});
    settle();
    // Once the search clears, the block follows the now-empty expanded set and closes, and the
    // appCache block returns.
    EXPECT_FALSE(block->isOpen());
    EXPECT_EQ(page.blocks().blocks().size(), 2U);
}

// Forty node-modules findings in a 500-pixel-high page give the page a scroll range to keep.
TEST_F(PagesTest, BlocksAreKeptAcrossRefreshesWithTheirListsAndScroll) {
    std::vector<Finding> findings;
    for (int index = 0; index < 40; ++index) {
        findings.push_back(
            sampleFinding("n" + std::to_string(index), FindingCategory::nodeModules, 100 + index));
    }
    findings.push_back(sampleFinding("cache", FindingCategory::appCache, 10));
    const auto model = makeModel(findings);
    model->setExpandedGroups({"regenerable-nodeModules"});
    app::RecommendationsView page(*model);
    page.resize(900, 500);
    page.show();
    settle();
    app::CategoryBlock* nodes = page.blocks().block("regenerable-nodeModules");
    ASSERT_NE(nodes, nullptr);
    QScrollBar* scroll = page.scrollArea().verticalScrollBar();
    // Halfway down, and required to be above 0, so a jump back to the top would be caught.
    scroll->setValue(scroll->maximum() / 2);
    const int position = scroll->value();
    ASSERT_GT(position, 0);
    // The row list must update in place; any modelReset on its model fails the test.
    QSignalSpy resets(&nodes->list().listModel(), &QAbstractItemModel::modelReset);

    // A click on a row's checkbox: the page refreshes, the block and its list stay, so does the scroll.
    const QRect row = nodes->list().visualRect(nodes->list().listModel().index(3));
    // Clicks the checkbox of the fourth row in the viewport's coordinates, which selects that one
    // finding.
    click(nodes->list().viewport(), nodes->list().rowDelegate().checkboxRect(row).center());
    settle();
    EXPECT_EQ(model->selection().size(), 1U);
    EXPECT_EQ(page.blocks().block("regenerable-nodeModules"), nodes);
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(scroll->value(), position);
    // One of forty rows selected puts the header's select-all in the some state and shows its
    // selected pill.
    EXPECT_EQ(nodes->groupHeader().selectAllState(), app::SelectAllState::some);
    EXPECT_TRUE(nodes->groupHeader().selectedPill().isVisible());
}

// The appData finding classed as user data forms a manual-review group and is left out by
// select-recommended.
TEST_F(PagesTest, ExpandAllOpensEveryKeyAndCollapseAllEmptiesTheSet) {
    Finding review = sampleFinding("notes", FindingCategory::appData);
    review.dataClass = DataClass::userData;
    const auto model = makeModel(std::vector{sampleFinding("a"), review});
    app::RecommendationsView page(*model);
    page.show();
    model->setExpandedGroups({"apps-nodeModules"});
    settle();
    EXPECT_EQ(page.expandButton().toolTip(), app::L10n::text(QStringLiteral("action.expandAll")));
    page.expandButton().click();
    settle();
    // Expand all adds every group key the page shows and keeps the key that was already there.
    EXPECT_EQ(model->expandedGroups(),
              (std::set<std::string>{"apps-nodeModules", "regenerable-nodeModules", "manualReview-appData"}));
    EXPECT_EQ(page.expandButton().toolTip(), app::L10n::text(QStringLiteral("action.collapseAll")));
    page.expandButton().click();
    settle();
    // Collapse all empties the whole set, not only this page's keys.
    EXPECT_TRUE(model->expandedGroups().empty());
    EXPECT_TRUE(page.selectRecommendedButton().isEnabled());
    page.selectRecommendedButton().click();
    // Select-recommended picks only "a", not the manual-review finding.
    EXPECT_EQ(model->selection(), (app::FindingIDs{"a"}));
}

TEST_F(PagesTest, LargeFilesPageStates) {
    // Before the first scan: the no-scan state, no trailing text.
    {
        const auto model = makeModel();
        app::FindingListView page(*model, QStringLiteral("empty.largeFiles"));
        page.show();
        settle();
        EXPECT_NE(page.findChild<QWidget*>(QStringLiteral("noScanState")), nullptr);
        EXPECT_TRUE(page.findChild<QWidget*>(QStringLiteral("noScanState"))->isVisible());
        EXPECT_FALSE(page.trailingLabel().isVisible());
    }
    // A large file, a second one inside it and a node-modules finding that is not a large file.
    const auto model = makeModel(std::vector{largeFile("big", 5'000'000),
                                             largeFile("inner", 1'000'000, "big"), sampleFinding("node")});
    app::FindingListView page(*model, QStringLiteral("empty.largeFiles"));
    page.show();
    settle();
    EXPECT_EQ(page.list().listModel().rowCount(), 2);
    // Two rows are counted, and the size is big's 5'000'000 bytes alone: neither inner's 1'000'000
    // nor node's bytes are added to it.
    EXPECT_EQ(page.trailingLabel().text(), app::L10n::plural(QStringLiteral("summary.items"), 2) +
                                               QStringLiteral(" · ") +
                                               app::L10n::sizeText(largeFile("big", 5'000'000).size));
    // The subtitle carries the large-file threshold in megabytes from the model's settings.
    EXPECT_EQ(page.header().subtitleLabel().text(),
              app::L10n::format(QStringLiteral("page.largeFiles.subtitle"),
                                {static_cast<std::int64_t>(model->settings().largeFileThresholdMB)}));

    // A search that matches nothing: the placeholder and no trailing text.
    model->setSearchQuery(QStringLiteral("zzz"));
    settle();
    EXPECT_FALSE(page.trailingLabel().isVisible());
    auto* unavailable = page.findChild<QWidget*>(QStringLiteral("unavailable"));
    ASSERT_NE(unavailable, nullptr);
    EXPECT_TRUE(unavailable->isVisible());
    EXPECT_EQ(unavailable->findChild<QLabel*>(QStringLiteral("unavailableMessage"))->text(),
              app::L10n::text(QStringLiteral("empty.largeFiles")));
    model->setSearchQuery({});
    settle();
    EXPECT_TRUE(page.scrollArea().isVisible());
    // With the list shown again, the column keeps kBottomClearance as its bottom margin.
    EXPECT_EQ(page.column().contentsMargins().bottom(), app::FindingPage::kBottomClearance);
}

// While a store of the user's cannot be looked through, every finding carries the one refusal that
// says so; each finding page tells it once above its content, naming the store as the views write
// paths, and a session without it is told nothing.
TEST_F(PagesTest, EachFindingPageSaysOnceWhyNothingIsOfferedWhileAStoreIsNotLookedThrough) {
    // The expected notice writes env.home as ~, so the check also covers how the page shortens the
    // store's path.
    const LocalizedText reason{"policy.denied.storeNotLookedThrough.followedFolders",
                               {env.home + "/.thunderbird"}};
    const QString notice = QStringLiteral(
        "The links and mounts in the protected folder ~/.thunderbird lead to more folders than are looked "
        "through, so nothing is cleaned, to be safe.");
    // The control run uses the same analyze-only findings without the reason, so any notice must
    // come from the uncertainty entry alone.
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "control");
        std::vector<Finding> findings{sampleFinding("a"), largeFile("big", 5'000'000)};
        for (Finding& finding : findings) {
            finding.operation = OperationKind::analyzeOnly;
            if (refused) {
                finding.uncertainty.push_back(reason);
            }
        }
        const auto model = makeModel(findings);
        app::RecommendationsView recommendations(*model);
        app::FindingListView largeFiles(*model, QStringLiteral("empty.largeFiles"));
        app::AppsProjectsView appsProjects(*model);
        for (QWidget* page : std::initializer_list<QWidget*>{&recommendations, &largeFiles, &appsProjects}) {
            page->resize(900, 700);
            page->show();
            settle();
            const auto notices = page->findChildren<QWidget*>(QStringLiteral("storeNotLookedThrough"));
            if (!refused) {
                EXPECT_TRUE(notices.isEmpty()) << page->metaObject()->className();
                continue;
            }
            // Exactly one notice, although two findings carry the same reason.
            ASSERT_EQ(notices.size(), 1) << page->metaObject()->className();
            EXPECT_TRUE(notices.front()->isVisible()) << page->metaObject()->className();
            QStringList texts;
            for (const QLabel* label : notices.front()->findChildren<QLabel*>()) {
                // Every label in the notice is plain text, so the path inside it is never read as
                // markup.
                EXPECT_EQ(label->textFormat(), Qt::PlainText);
                texts << label->text();
            }
            EXPECT_TRUE(texts.contains(notice)) << texts.join(QLatin1Char('|')).toStdString();
        }
    }
}

// All three pages share one model, so every page's selection bar gets the selection, but only the
// current page is shown.
TEST_F(PagesTest, OnlyTheShownPagesBarAnswersCtrlReturn) {
    const auto model = makeModel(std::vector{sampleFinding("a"), largeFile("big", 5'000'000)});
    // A window with the pages beside a sidebar, as the main window holds them.
    QWidget window;
    auto* sidebar = new QListWidget(&window);
    auto* pages = new QStackedWidget(&window);
    auto* row = new QHBoxLayout(&window);
    row->addWidget(sidebar);
    row->addWidget(pages, 1);
    auto* large = new app::FindingListView(*model, QStringLiteral("empty.largeFiles"));
    auto* recommendations = new app::RecommendationsView(*model);
    auto* apps = new app::AppsProjectsView(*model);
    pages->addWidget(recommendations);
    pages->addWidget(large);
    pages->addWidget(apps);
    pages->setCurrentWidget(large);
    window.resize(1100, 600);
    window.show();
    // Activating the window lets the key shortcut reach the page.
    QApplication::setActiveWindow(&window);
    EXPECT_FALSE(large->selectionBar().isVisible());
    model->setSelection({sampleFinding("a")}, true);
    settle();
    ASSERT_TRUE(large->selectionBar().isVisible());
    // Even in a 1100-pixel window, the bar is no wider than kMaximumWidth.
    EXPECT_LE(large->selectionBar().width(), app::SelectionBar::kMaximumWidth);
    EXPECT_EQ(large->selectionBar().countLabel().text(),
              app::L10n::format(QStringLiteral("selection.count"), {std::int64_t{1}}));
    // With the focus outside the page (the user came by the sidebar) the shown page's bar still
    // answers, and it alone: were a hidden page's bar to answer too, the key would be ambiguous and
    // nothing would happen.
    sidebar->setFocus();
    QTest::keyClick(sidebar, Qt::Key_Return, Qt::ControlModifier);
    settle();
    // The shortcut moves the model's execution into the reviewing state.
    EXPECT_TRUE(std::holds_alternative<app::ExecutionReviewing>(model->execution()));
}

// Starts from a model with no session, so the large-files page shows its no-scan state with a
// ScanButton.
TEST_F(PagesTest, TheNoScanStatesButtonStartsAScanAndThenShowsItsProgress) {
    const auto model = makeModel();
    app::FindingListView page(*model, QStringLiteral("empty.largeFiles"));
    page.show();
    settle();
    auto* button = page.findChild<app::ScanButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->startButton().text(), app::L10n::text(QStringLiteral("action.scanNow")));
    // The start button has no key shortcut of its own.
    EXPECT_TRUE(button->startButton().shortcut().isEmpty());
    button->startButton().click();
    // Waits on the fixture's scan double until the scan is really running before checking the
    // button.
    ASSERT_TRUE(env.scans->waitUntilRunning());
    settle();
    EXPECT_FALSE(button->startButton().isVisible());
    EXPECT_TRUE(button->progress().isVisible());
    // However many adapters a scan reports, the bar counts to at least one.
    EXPECT_GE(button->progress().maximum(), 1);
    button->cancelButton().click();
    // A cancelled scan still ends by emitting sessionChanged.
    EXPECT_TRUE(waitFor(*model, &app::AppModel::sessionChanged));
    settle();
    // The scan ended (cancelled): the button is idle again, and the page now shows the session.
    EXPECT_TRUE(button->startButton().isVisibleTo(button));
    // The start button is back inside the ScanButton, but the ScanButton itself is hidden, because
    // the page has left its no-scan state.
    EXPECT_FALSE(button->isVisible());
}

// unlockManualCleanup both selects "x" and records it as a manual override, which the first ASSERT
// relies on.
TEST_F(PagesTest, ClearKeepsTheOverrides) {
    const auto model = makeModel(std::vector{analysisOnlyFinding("x")});
    model->unlockManualCleanup(analysisOnlyFinding("x"));
    ASSERT_EQ(model->selection(), (app::FindingIDs{"x"}));
    app::AppsProjectsView page(*model);
    page.show();
    settle();
    page.selectionBar().clearButton().click();
    settle();
    EXPECT_TRUE(model->selection().empty());
    // Clearing empties the selection but leaves the override recorded.
    EXPECT_EQ(model->manualOverrides(), (app::FindingIDs{"x"}));
    EXPECT_FALSE(page.selectionBar().isVisible());
}

// A 1000-pixel-high page with two findings leaves spare height that the layout could share out to
// the headers.
TEST_F(PagesTest, GroupHeadersKeepTheirHeightWhenTheListLeavesRoomToSpare) {
    const auto model =
        makeModel(std::vector{sampleFinding("a"), inUse(sampleFinding("b", FindingCategory::appCache))});
    app::RecommendationsView page(*model);
    page.resize(900, 1000);
    page.show();
    settle();
    // Checked without a search and with "a", which leaves only some sections visible.
    for (const QString& query : {QString(), QStringLiteral("a")}) {
        model->setSearchQuery(query);
        settle();
        const auto sections = page.findChildren<app::GroupSectionHeader*>();
        ASSERT_FALSE(sections.isEmpty());
        for (const app::GroupSectionHeader* section : sections) {
            if (!section->isVisible()) {
                continue;
            }
            // Uses heightForWidth when the header supports it, since wrapped text makes its height
            // depend on its width.
            const int natural = section->hasHeightForWidth() ? section->heightForWidth(section->width())
                                                             : section->sizeHint().height();
            EXPECT_EQ(section->height(), natural) << section->objectName().toStdString();
        }
    }
}

TEST_F(PagesTest, TheSelectionBarSaysClearAndPreviewApartAndPreviewIsProminent) {
    // Repeated for each language, since the labels and their lengths differ.
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::tr}) {
        AppSettings settings = configuredSettings();
        settings.language = language;
        const auto model = makeModel(std::vector{sampleFinding("a")}, settings);
        model->setSelection({*model->finding("a")}, true);
        app::AppsProjectsView page(*model);
        page.resize(900, 600);
        page.show();
        settle();
        const app::SelectionBar& bar = page.selectionBar();
        ASSERT_TRUE(bar.isVisible());
        const QString clear = bar.clearButton().text();
        // storedText only labels a failure with the language being tested.
        EXPECT_NE(clear, bar.previewButton().text()) << storedText(language);
        // Clearing the selection never reads like cleaning up.
        EXPECT_NE(clear, app::L10n::text(QStringLiteral("plan.confirm"))) << storedText(language);
        // Preview is the prominent action, filled with the accent colour.
        EXPECT_TRUE(test::isFilledWith(bar.previewButton(), app::accentColor())) << storedText(language);
        for (QPushButton* button : {&bar.clearButton(), &bar.previewButton()}) {
            // Both buttons must report a labelRoom of at least 8, checked per language.
            EXPECT_GE(test::labelRoom(*button), 8) << button->text().toStdString();
        }
    }
}

// A finding's row texts are cut once: a page shown again, or a search that fills its lists again, shows
// the texts made the first time rather than cutting its outside names again. A new session and another
// language make them anew.
TEST_F(PagesTest, RowTextsAreCutOncePerFindingUntilTheSessionOrLanguageChanges) {
    // Names built with stackedMarks, so that cutting them with boundedName yields a result the
    // rows can be checked against.
    const std::string name = stackedMarks("x", "\u20D0");
    const std::string owner = stackedMarks("o", "\u20D0");
    Finding marked = withOwner(sampleFinding("n1"), owner);
    marked.title = LocalizedText{"category.nodeModules", {}};
    marked.technicalName = name;
    const auto model = makeModel(std::vector{marked, sampleFinding("n2")});
    model->setExpandedGroups({"regenerable-nodeModules"});
    // Returns the texts of n1's row; value() throws if the row is missing.
    const auto rowTexts = [](const app::RecommendationsView& page) {
        const app::CategoryBlock* block = page.blocks().block("regenerable-nodeModules");
        EXPECT_NE(block, nullptr);
        const app::FindingListModel& rows = block->list().listModel();
        return rows.texts(rows.rowOf("n1").value());
    };
    // Each call builds a fresh page, so texts found again must come from the model's cache, not
    // from the page.
    const auto shownAnew = [&] {
        app::RecommendationsView page(*model);
        page.show();
        settle();
        return rowTexts(page);
    };

    const app::RowTexts first = shownAnew();
    // The owner is cut the same way in every session, so this expected value is reused after the
    // rescan.
    const QString cutOwner = app::boundedName(owner);
    EXPECT_EQ(first.title, QStringLiteral("Node dependencies"));
    EXPECT_EQ(first.subtitle, app::boundedName(name) + QStringLiteral(" · ") + cutOwner);
    // Shared with the first texts, not equal copies: nothing was cut again.
    const app::RowTexts again = shownAnew();
    // Comparing data pointers checks that the QString buffer is shared with the first texts, not
    // only that the values are equal.
    EXPECT_EQ(again.title.constData(), first.title.constData());
    {
        app::RecommendationsView page(*model);
        page.show();
        settle();
        // "n" matches both findings, so the list is filled again while the page stays up.
        model->setSearchQuery(QStringLiteral("n"));
        settle();
        EXPECT_EQ(rowTexts(page).title.constData(), first.title.constData()) << "after a keystroke";
        model->setSearchQuery({});
        settle();
    }

    model->setLanguage(AppLanguage::tr);
    // A language change makes the texts anew, here with the Turkish title.
    EXPECT_EQ(shownAnew().title, QStringLiteral("Node bağımlılıkları"));

    Finding renamed = marked;
    renamed.technicalName = "renamed";
    // A new session whose n1 has a new technical name; its row must show the new name next to the
    // same cut owner.
    env.scans->prepareSession(sampleSession({renamed, sampleFinding("n2")}, 1));
    env.scans->finishAtOnce(true);
    model->startScan();
    ASSERT_TRUE(waitFor(*model, &app::AppModel::sessionChanged));
    EXPECT_EQ(shownAnew().subtitle, QStringLiteral("renamed · ") + cutOwner);
}

}  // namespace
}  // namespace tovra::test
