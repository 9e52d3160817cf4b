/*
 * Tests of the dashboard's summary page and its parts: the access row, the status card, the
 * storage card with its usage bar, the category tiles, the suggested card and the scan button.
 * Each test first sets the fixture's fakes (`env`) and stored files, then builds a model with
 * `makeSettingsModel`, builds the widget with the shared `activation` notifier, and shows it with
 * `showAt`. Children are then found by object name and their text, visibility or geometry is
 * checked. Stores and fakes are always set before the model they should affect is made.
 */
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "app/ApplicationViews.hpp"
#include "app/dashboard/CategoryGrid.hpp"
#include "app/dashboard/DashboardFigures.hpp"
#include "app/dashboard/FullDiskAccessRow.hpp"
#include "app/dashboard/ScanButton.hpp"
#include "app/dashboard/StorageCard.hpp"
#include "app/dashboard/SummaryView.hpp"
#include "app/model/BoundedQString.hpp"
#include "app/shell/DiskFigures.hpp"
#include "app/shell/MainWindow.hpp"
#include "app/shell/PageFactory.hpp"
#include "app/shell/Tints.hpp"
#include "app/shell/ViewSlots.hpp"
#include "support/OwnDevice.hpp"
#include "support/ThreadLimit.hpp"
#include "tests/app/dashboard/support/DashboardFixture.hpp"
#include "tests/app/support/views/Looks.hpp"
#include "tests/app/support/views/Screenshots.hpp"

namespace tovra::test {
namespace {

using app::AppModel;
using app::SidebarItem;
using app::L10n::text;

// Returns the text of the line's child label named "lineText"; it assumes that label exists and
// dereferences the lookup without a check.
QString lineText(const QWidget& line) {
    return line.findChild<QLabel*>(QStringLiteral("lineText"))->text();
}

// Applies English before every test so the literal English strings compared below match; tests of
// other languages pass the language through `AppSettings` instead.
class SummaryViewTest : public DashboardFixture {
protected:
    void SetUp() override { app::L10n::apply(AppLanguage::en); }
};

TEST_F(SummaryViewTest, TheAccessRowProbesOnActivationOnlyWhileVisibleAndOnRecheck) {
    // The fake reports no access before the model is made, so the row's first reading is "not
    // granted".
    env.access = false;
    const auto model = makeSettingsModel();
    app::FullDiskAccessRow row(*model, activation);
    showAt(row, {480, 240});
    EXPECT_EQ(lineText(child<QWidget>(row, QStringLiteral("fdaStatus"))),
              text(QStringLiteral("fda.notGranted")));
    // Without access the steps block is shown, and the loop below checks that none of the row's
    // buttons carries the "open settings" label.
    EXPECT_TRUE(child<QWidget>(row, QStringLiteral("fdaSteps")).isVisible());
    // Nothing can be granted on Linux: no button opens a settings pane.
    for (const QPushButton* button : row.findChildren<QPushButton*>()) {
        EXPECT_NE(button->text(), text(QStringLiteral("fda.open")));
    }

    // Flips the fake and fires activation; settling lets the row's new reading reach its labels
    // before they are checked.
    env.access = true;
    activation.fire();
    settle();
    EXPECT_TRUE(model->hasFullDiskAccess());
    EXPECT_EQ(lineText(child<QWidget>(row, QStringLiteral("fdaStatus"))),
              text(QStringLiteral("fda.granted")));
    EXPECT_FALSE(child<QWidget>(row, QStringLiteral("fdaSteps")).isVisible());

    // With the row hidden and the fake back at false, firing activation must leave the model's
    // earlier `true`, which proves no probe ran.
    row.hide();
    env.access = false;
    activation.fire();
    EXPECT_TRUE(model->hasFullDiskAccess()) << "a hidden row does not probe";

    // Shown again, activation probes once more and now reads the fake's `false`.
    row.show();
    activation.fire();
    settle();
    EXPECT_FALSE(model->hasFullDiskAccess());
    env.access = true;
    // The recheck button probes with no activation, and the model reads `true` right after the
    // click, with no settling in between.
    child<QPushButton>(row, QStringLiteral("fdaRecheck")).click();
    EXPECT_TRUE(model->hasFullDiskAccess());
}

TEST_F(SummaryViewTest, TheStatusCardCountsProtectedFindingsAllIssuesAndListsTenAsPlainText) {
    env.access = false;
    // Twelve issues, the first of them holding markup (see `storeSession`).
    storeSession(dashboardFindings(), 12);
    const auto model = makeSettingsModel();
    app::SummaryView view(*model, activation);
    showAt(view, {1000, 900});
    const QWidget& card = child<QWidget>(view, QStringLiteral("statusCard"));
    // A count of 1 protected finding: of `dashboardFindings`, only the docker image is marked
    // `ProtectionState::inUse`.
    EXPECT_EQ(lineText(child<QWidget>(card, QStringLiteral("protectedLine"))),
              app::L10n::format(QStringLiteral("status.protected"), {std::int64_t{1}}));
    // The incomplete-scan line counts all 12 issues, although only ten rows are listed below.
    EXPECT_EQ(lineText(child<QWidget>(card, QStringLiteral("partialLine"))),
              QStringLiteral("The last scan was incomplete: 12 issues"));
    EXPECT_EQ(lineText(child<QWidget>(card, QStringLiteral("accessLine"))),
              text(QStringLiteral("fda.notGranted")));

    const auto rows = card.findChildren<QLabel*>(QStringLiteral("issueRow"));
    // Ten rows out of twelve issues: the list stops at ten.
    ASSERT_EQ(rows.size(), 10);
    EXPECT_FALSE(rows.front()->isVisible()) << "the list starts collapsed";
    // Plain text format, so the first issue's `<b>` and `<a>` markup is shown as literal
    // characters rather than rendered.
    EXPECT_EQ(rows.front()->textFormat(), Qt::PlainText);
    EXPECT_EQ(rows.front()->text(), QStringLiteral("<b>/srv/shared</b> <a href=\"x\">unreadable</a>"));
    // The tenth row is index 9 of `storeSession`'s loop, whose text is "issue " + to_string(9 +
    // 1).
    EXPECT_EQ(rows.back()->text(), QStringLiteral("issue 10"));
    // An empty name matches any object name, so this clicks the card's first tool button, the
    // disclosure that expands the list.
    child<QToolButton>(card, QString()).click();
    EXPECT_TRUE(rows.front()->isVisible());

    env.access = true;
    activation.fire();
    settle();
    // The card is looked up again rather than reusing the `card` reference from before the
    // activation.
    EXPECT_EQ(lineText(child<QWidget>(child<QWidget>(view, QStringLiteral("statusCard")),
                                      QStringLiteral("accessLine"))),
              text(QStringLiteral("fda.granted")));
}

// An issue names a path or repeats a tool's error: one long word of it is cut before it is laid out and
// wraps inside the card.
TEST_F(SummaryViewTest, AnOutsizedIssueIsCutAndWrapsInsideTheCard) {
    ScanSession session = sampleSession(dashboardFindings(), 1);
    ScanIssue issue;
    issue.adapterID = "files";
    // A message of 11 + 10,000 characters with no space, so it cannot wrap at a word break.
    issue.message = LocalizedText{"unreadable-" + std::string(10'000, 'x'), {}};
    session.issues = {issue};
    store(app::AppStores::kSessionFileName, session);
    const auto model = makeSettingsModel();
    app::SummaryView view(*model, activation);
    showAt(view, {1000, 900});
    // Expands the issue list so the row is laid out at its real size.
    child<QToolButton>(child<QWidget>(view, QStringLiteral("statusCard")), QString()).click();
    settle();

    auto& row = child<QLabel>(view, QStringLiteral("issueRow"));
    EXPECT_TRUE(row.text().startsWith(QStringLiteral("unreadable-x")));
    EXPECT_TRUE(row.text().endsWith(QStringLiteral("…")));
    // The text is cut to at most `app::kLineCharacters` characters, with the ellipsis counted in
    // that limit.
    EXPECT_LE(static_cast<std::size_t>(row.text().size()), app::kLineCharacters);
    // Wrapped inside the word: many lines, none past the page's edge.
    EXPECT_GE(row.height(), 3 * row.fontMetrics().lineSpacing());
    // The row's right edge, mapped into the view, stays within the view's 1000 px width.
    EXPECT_LE(row.mapTo(&view, QPoint(row.width(), 0)).x(), 1000);
}

// A stored file that could not be read is named on the summary page, with where its copy lies, as
// plain text, until the user has seen it; the session's own, too, when the page shows its first-scan hero.
TEST_F(SummaryViewTest, DamagedFilesKeptAsideAreToldUntilSeen) {
    // The history file holds markup instead of the store's content and the session file holds a
    // lone "{". Neither can be read, so two files are set aside.
    writeFile(env.dataFolder + "/" + std::string(HistoryLog::fileName), "<b>damaged</b>");
    writeFile(env.dataFolder + "/" + app::AppStores::kSessionFileName, "{");
    const auto model = makeSettingsModel();
    app::SummaryView view(*model, activation);
    showAt(view, {1000, 900});
    ASSERT_EQ(model->setAsideFiles().size(), 2u);
    const QWidget& notice = child<QWidget>(view, QStringLiteral("setAsideFiles"));
    QStringList texts;
    // Every label of the notice must be plain text, so a file name or path holding markup is shown
    // literally.
    for (const QLabel* label : notice.findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        texts << label->text();
    }
    // The test expects the history file's entry to be the last of `setAsideFiles()`, and its
    // `keptAt` to be shown beside the name.
    EXPECT_TRUE(texts.contains(app::L10n::format(
        QStringLiteral("status.setAside.file"),
        {QStringLiteral("history.json"), QString::fromStdString(model->setAsideFiles().back().keptAt)})))
        << texts.join(QLatin1Char('|')).toStdString();

    // Marking the files as seen empties the model's list and removes the notice widget from the
    // view.
    child<QPushButton>(view, QStringLiteral("setAsideSeen")).click();
    settle();
    EXPECT_TRUE(model->setAsideFiles().empty());
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("setAsideFiles")), nullptr);
}

// No thread can be made (the user's limit of processes is reached) for a scan, nor for the looks at the
// home and its disk: the summary says so under its headline, and says no more once threads can be made
// and the scan and a look have started. Nothing is painted under the limit: Qt's painting shares large
// fills with threads of its own, and waits for good for one it cannot make.
TEST_F(SummaryViewTest, WorkThatGetsNoThreadIsToldUntilItStarts) {
    // Running as a non-root user skips the test, since lowering and restoring the process limit
    // needs root.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "lowering the limit of processes and taking it back needs root";
    }
    // Outside its own mount namespace the test hands over to `expectToPassInOwnMountNamespace` and
    // returns without running the body here.
    if (!inOwnMountNamespace()) {
        expectToPassInOwnMountNamespace();
        return;
    }
    // The fake answers false for every string it is asked about.
    env.answersAtOnce = [](const std::string&) { return false; };
    env.scans->finishAtOnce(true);
    // From here the process limit is lowered; the assert stops the test if it did not take, since
    // nothing below would then be tested.
    ThreadLimit limit;
    ASSERT_TRUE(limit.isInEffect()) << "the limit did not take";
    const auto model = makeSettingsModel();
    // The view is built but not shown, so nothing is painted while threads cannot be made.
    app::SummaryView view(*model, activation);
    // The looks of the start did not start: told at once.
    ASSERT_NE(view.findChild<QWidget*>(QStringLiteral("summaryWithoutThread")), nullptr);
    // The scan asked for under the limit cannot get a thread; the notice then lists it next to the
    // refused looks.
    model->startScan();
    settle();
    const QWidget& notice = child<QWidget>(view, QStringLiteral("summaryWithoutThread"));
    QStringList texts;
    for (const QLabel* label : notice.findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains(text(QStringLiteral("thread.refused.title"))));
    EXPECT_TRUE(texts.contains(text(QStringLiteral("thread.refused.scan"))));
    EXPECT_TRUE(texts.contains(text(QStringLiteral("thread.refused.looks"))));
    // The model keeps a record of the refused scan; later views read it from there.
    EXPECT_TRUE(model->threadRefusals().scan);

    // The model still says what did not start: shown now, with threads to paint with.
    ASSERT_TRUE(limit.lift()) << "threads still cannot be made";
    for (const Look& look : allLooks()) {
        applyLook(look);
        app::SummaryView shown(*model, activation);
        showAt(shown, {1000, 700});
        EXPECT_TRUE(
            saveScreenshot(shown, QStringLiteral("dashboard"), QStringLiteral("summary-no-thread"), look));
    }
    // An empty look is applied after the loop so the last look does not carry over.
    applyLook({});

    // The original view is shown only now. A new scan and access refresh must both succeed, within
    // 10 s, before the notice is expected to be gone.
    showAt(view, {1000, 900});
    model->startScan();
    model->refreshFullDiskAccess();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return env.scans->runs() == 1 && model->hasFullDiskAccess(); }, 10'000));
    settle();
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("summaryWithoutThread")), nullptr);
}

TEST_F(SummaryViewTest, TheIncompleteScanLineCountsOneIssueInTheSingular) {
    struct Case {
        AppLanguage language;
        int issues;
        const char* line;
    };
    // English shows both the singular and the plural form; Turkish shows one issue in its own
    // wording.
    const Case cases[] = {
        {AppLanguage::en, 1, "The last scan was incomplete: 1 issue"},
        {AppLanguage::en, 2, "The last scan was incomplete: 2 issues"},
        {AppLanguage::tr, 1, "Son tarama eksik kaldı: 1 sorun"},
    };
    for (const Case& test : cases) {
        AppSettings settings = configuredSettings();
        settings.language = test.language;
        // Each case overwrites the stored session before its own model is made, so the model reads
        // that case's issue count.
        storeSession(dashboardFindings(), test.issues);
        const auto model = makeSettingsModel(settings);
        app::SummaryView view(*model, activation);
        showAt(view, {1000, 900});
        EXPECT_EQ(lineText(child<QWidget>(child<QWidget>(view, QStringLiteral("statusCard")),
                                          QStringLiteral("partialLine"))),
                  QString::fromUtf8(test.line));
    }
}

TEST_F(SummaryViewTest, ReviewAndTheHerosScanAreProminentAndEveryButtonFitsItsLabel) {
    for (const Look& look : allLooks()) {
        applyLook(look);
        AppSettings settings = configuredSettings();
        settings.language = look.language;
        // Removing the stored session makes the model show the first-scan hero.
        std::filesystem::remove(env.dataFolder + "/" + app::AppStores::kSessionFileName);
        const auto hero = makeSettingsModel(settings);
        {
            app::SummaryView view(*hero, activation);
            showAt(view, {1000, 900});
            auto& scan = child<QPushButton>(child<QWidget>(view, QStringLiteral("firstScanHero")),
                                            QStringLiteral("scanButtonStart"));
            EXPECT_TRUE(test::isFilledWith(scan, app::accentColor())) << look.suffix().toStdString();
            // `labelRoom` must leave at least 8 for the button's label in every look and language.
            EXPECT_GE(test::labelRoom(scan), 8) << look.suffix().toStdString();
        }
        // With a stored session the page shows the cards, whose review button must be filled with
        // the accent colour.
        storeSession(dashboardFindings(), 2);
        const auto cards = makeSettingsModel(settings);
        app::SummaryView view(*cards, activation);
        showAt(view, {1000, 900});
        EXPECT_TRUE(
            test::isFilledWith(child<QPushButton>(view, QStringLiteral("reviewButton")), app::accentColor()))
            << look.suffix().toStdString();
        for (const QPushButton* button : view.findChildren<QPushButton*>()) {
            // Only visible buttons with a text label are held to the label-room rule.
            if (button->isVisible() && !button->text().isEmpty()) {
                EXPECT_GE(test::labelRoom(*button), 8)
                    << button->text().toStdString() << " " << look.suffix().toStdString();
            }
        }
    }
    applyLook({});
}

TEST_F(SummaryViewTest, BarPiecesAndTilesOpenTheirCategory) {
    storeSession(dashboardFindings());
    const auto model = makeSettingsModel();
    app::SummaryView view(*model, activation);
    showAt(view, {1000, 900});

    auto& bar = child<app::UsageBar>(view, QStringLiteral("usageBar"));
    const auto pieces = bar.pieceRects();
    // The bar has one piece rectangle per segment, and its last segment is the free space.
    ASSERT_EQ(bar.segments().size(), pieces.size());
    ASSERT_EQ(bar.segments().back().id, "free");
    // The accessible name lists the pieces separated by ", ", so six pieces give five separators.
    EXPECT_EQ(bar.accessibleName().count(QStringLiteral(", ")), static_cast<int>(pieces.size()) - 1);
    // A click on the free-space piece opens no sheet; a click on the first piece opens the
    // node_modules sheet.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, pieces.back().center().toPoint());
    EXPECT_FALSE(model->categorySheet().has_value()) << "free space opens nothing";
    QTest::mouseClick(&bar, Qt::LeftButton, {}, pieces.front().center().toPoint());
    EXPECT_EQ(model->categorySheet(), FindingCategory::nodeModules);

    // The sheet is cleared before each next check, so each expectation reflects only the click or
    // key just sent.
    model->setCategorySheet(std::nullopt);
    auto& tile = child<app::CategoryTile>(view, QStringLiteral("categoryTile.packageCache"));
    // The tile's accessible name is the category name, then ", ", then the byte text of the
    // npm-cache finding's 40.2 GB.
    EXPECT_EQ(tile.accessibleName(), text(QStringLiteral("category.packageCache")) + QStringLiteral(", ") +
                                         app::byteText(40'200'000'000));
    EXPECT_EQ(tile.accessibleDescription(), text(QStringLiteral("summary.top.hint")));
    // A click 8 px inside the tile's right edge still opens its category.
    QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(tile.width() - 8, tile.height() / 2));
    EXPECT_EQ(model->categorySheet(), FindingCategory::packageCache);

    // Return and Space on a focused tile both open its sheet, and the page's own Return handler,
    // which switches to recommendations, does not fire as well.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        model->setCategorySheet(std::nullopt);
        auto& large = child<app::CategoryTile>(view, QStringLiteral("categoryTile.largeFile"));
        large.setFocus();
        QTest::keyClick(&large, key);
        EXPECT_EQ(model->categorySheet(), FindingCategory::largeFile) << key;
        EXPECT_EQ(model->sidebar(), SidebarItem::summary) << "the page's Return is not taken";
    }
    // Every category with data has a tile, the storage bar only six.
    EXPECT_EQ(view.findChildren<app::CategoryTile*>().size(), 4);
}

TEST_F(SummaryViewTest, SuggestedCardSelectsBeforeOpeningAndReturnOpensFromAnywhereOnThePage) {
    storeSession(dashboardFindings());
    const auto model = makeSettingsModel();
    app::SummaryView view(*model, activation);
    showAt(view, {1000, 900});
    // The suggested card reads 84 GB and two items for `dashboardFindings`.
    EXPECT_EQ(child<QLabel>(view, QStringLiteral("recommendedBytes")).text(), app::byteText(84'000'000'000));
    EXPECT_EQ(child<QLabel>(view, QStringLiteral("recommendedCount")).text(),
              app::L10n::plural(QStringLiteral("summary.items"), 2));

    // The slot records the selection's size at the moment the sidebar changes, proving the items
    // are selected before the recommendations page opens.
    std::size_t selectedWhenSwitched = 0;
    QObject::connect(model.get(), &AppModel::sidebarChanged, &view,
                     [&] { selectedWhenSwitched = model->selection().size(); });
    child<QPushButton>(view, QStringLiteral("selectRecommendedButton")).click();
    EXPECT_EQ(model->sidebar(), SidebarItem::recommendations);
    EXPECT_EQ(selectedWhenSwitched, 2U);

    model->setSidebar(SidebarItem::summary);
    // With focus on the disk measurement's disclosure button inside the page, Return still opens
    // the recommendations.
    auto& disclosure = *child<QWidget>(view, QStringLiteral("diskMeasurement")).findChild<QToolButton*>();
    disclosure.setFocus();
    QTest::keyClick(&disclosure, Qt::Key_Return);
    EXPECT_EQ(model->sidebar(), SidebarItem::recommendations);

    // Outside the page the key is not the page's.
    model->setSidebar(SidebarItem::summary);
    // A separate top-level widget with focus: Return there must leave the sidebar on the summary.
    QWidget elsewhere;
    auto* field = new QPushButton(&elsewhere);
    showAt(elsewhere, {100, 50});
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(model->sidebar(), SidebarItem::summary);
}

// While a store of the user's cannot be looked through, the safety policy refuses every cleanup with one
// reason, so the suggested card reads 0 bytes and 0 items: it says why once, naming the store, in the
// user's language. The same findings without that reason are told nothing.
TEST_F(SummaryViewTest, TheSuggestedCardSaysOnceWhyNothingIsOfferedWhileAStoreIsNotLookedThrough) {
    // The reason names the store by its full path under `env.home`; the notice shows it as
    // `~/.thunderbird`.
    const LocalizedText reason{"policy.denied.storeNotLookedThrough.foldersAndLinks",
                               {env.home + "/.thunderbird"}};
    struct Case {
        AppLanguage language;
        bool refused;
        const char* notice;
    };
    const Case cases[] = {
        {AppLanguage::en, true,
         "The protected folder ~/.thunderbird holds more folders and links than are looked through for links "
         "that lead out of it, so nothing is cleaned, to be safe."},
        {AppLanguage::tr, true,
         "Korunan klasör ~/.thunderbird, dışarı çıkan bağlantılar için incelenebilecek olandan fazla klasör "
         "ve "
         "bağlantı içeriyor; güvenlik için hiçbir şey temizlenmiyor."},
        {AppLanguage::en, false, nullptr},
    };
    for (const Case& test : cases) {
        // Labels each case's failures; the case with no notice is traced as "control".
        SCOPED_TRACE(test.notice ? test.notice : "control");
        std::vector<Finding> findings = dashboardFindings();
        for (Finding& finding : findings) {
            // Every finding is made analyze-only in all cases, so the suggested card offers 0
            // bytes with or without the reason.
            finding.operation = OperationKind::analyzeOnly;
            if (test.refused) {
                // Only the refused cases add the reason to every finding.
                finding.uncertainty.push_back(reason);
            }
        }
        storeSession(findings);
        AppSettings settings = configuredSettings();
        settings.language = test.language;
        const auto model = makeSettingsModel(settings);
        app::SummaryView view(*model, activation);
        showAt(view, {1000, 900});
        EXPECT_EQ(child<QLabel>(view, QStringLiteral("recommendedBytes")).text(), app::byteText(0));
        const auto notices = view.findChildren<QWidget*>(QStringLiteral("storeNotLookedThrough"));
        if (!test.refused) {
            EXPECT_TRUE(notices.isEmpty());
            continue;
        }
        // Exactly one notice, even though all five findings carry the same reason.
        ASSERT_EQ(notices.size(), 1);
        // The notice must sit inside the suggested card and be visible there.
        EXPECT_TRUE(child<QWidget>(view, QStringLiteral("suggestedCard")).isAncestorOf(notices.front()));
        EXPECT_TRUE(notices.front()->isVisible());
        const auto* text = notices.front()->findChild<QLabel*>();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->textFormat(), Qt::PlainText);
        EXPECT_EQ(text->text(), QString::fromUtf8(test.notice));
    }
}

TEST_F(SummaryViewTest, StorageCardWithoutReadingTotalOrLowDisk) {
    struct Case {
        const char* name;
        std::optional<DiskMetrics> disk;
        bool unavailable;
        bool pill;
        std::size_t segments;
    };
    // A reading with a free figure but no total capacity.
    DiskMetrics noTotal = diskReading(0, 100'000'000'000);
    noTotal.totalCapacity.reset();
    // No reading shows the unavailable label and no bar, no total shows a bar with no segments,
    // and a full reading gives six segments, with the pill only when free space is low.
    const std::vector<Case> cases{
        {"no reading", std::nullopt, true, false, 0},
        {"no total", noTotal, false, false, 0},
        {"plenty free", diskReading(500'000'000'000, 200'000'000'000), false, false, 6},
        {"low", diskReading(500'000'000'000, 1'000'000'000), false, true, 6},
    };
    storeSession(dashboardFindings());
    for (const auto& test : cases) {
        env.disk = test.disk;
        const auto model = makeSettingsModel();
        app::SummaryView view(*model, activation);
        showAt(view, {1000, 900});
        const QWidget& card = child<QWidget>(view, QStringLiteral("storageCard"));
        EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("diskUnavailable")) != nullptr, test.unavailable)
            << test.name;
        if (test.unavailable) {
            EXPECT_EQ(card.findChild<QWidget*>(QStringLiteral("usageBar")), nullptr) << test.name;
            continue;
        }
        EXPECT_EQ(card.findChild<QWidget*>(QStringLiteral("diskLowPill")) != nullptr, test.pill) << test.name;
        EXPECT_EQ(model->isDiskLow(), test.pill) << test.name;
        const auto& bar = child<app::UsageBar>(card, QStringLiteral("usageBar"));
        EXPECT_EQ(bar.segments().size(), test.segments) << test.name;
        // The bar keeps its fixed height even with no segments.
        EXPECT_EQ(bar.height(), app::UsageBar::kHeight) << test.name;
        EXPECT_NE(card.findChild<QWidget*>(QStringLiteral("diskMeasurement")), nullptr) << test.name;
        // Only when the total is missing does the total label show "—" in the "available of" text.
        if (!env.disk->totalCapacity) {
            EXPECT_EQ(child<QLabel>(card, QStringLiteral("diskTotal")).text(),
                      app::L10n::format(QStringLiteral("storage.availableOf"), {QStringLiteral("—")}));
        }
    }
}

TEST_F(SummaryViewTest, ALongVolumePathWrapsInsideTheStorageCard) {
    // A mount folder's name may be 255 characters long, and may hold a line break.
    DiskMetrics disk = diskReading(500'000'000'000, 200'000'000'000);
    disk.volumeName = "backup";
    // A path of 9 + 120 + 1 + 135 = 265 characters, one of them a line break.
    disk.volumePath = "/media/u/" + std::string(120, 'w') + "\n" + std::string(135, 'v');
    env.disk = disk;
    storeSession(dashboardFindings());
    const auto model = makeSettingsModel();
    app::SummaryView view(*model, activation);
    showAt(view, {1000, 900});
    auto& measurement = child<QWidget>(view, QStringLiteral("diskMeasurement"));
    // Expands the measurement so the volume label is laid out.
    measurement.findChild<QToolButton*>()->click();
    settle();
    const QWidget& card = child<QWidget>(view, QStringLiteral("storageCard"));
    EXPECT_LE(card.mapTo(&view, QPoint(card.width(), 0)).x(), 1000);
    const auto labels = measurement.findChildren<QLabel*>();
    const auto volume = std::find_if(labels.begin(), labels.end(), [](const QLabel* label) {
        return label->text().startsWith("backup (");
    });
    ASSERT_NE(volume, labels.end());
    // The line break in the path is shown as U+FFFD, so the label holds the whole path on no extra
    // line.
    EXPECT_EQ((*volume)->text(), QString::fromStdString("backup (/media/u/" + std::string(120, 'w') +
                                                        "\uFFFD" + std::string(135, 'v') + ")"));
    // The card and the volume label both end within the view's 1000 px width.
    EXPECT_LE((*volume)->mapTo(&view, QPoint((*volume)->width(), 0)).x(), 1000);
}

TEST_F(SummaryViewTest, TheHeroGivesWayToTheCardsAndTheHeaderButtonComesWithTheSession) {
    // The fake scan will produce this session, but nothing is stored yet, so the page opens on the
    // hero.
    env.scans->prepareSession(sampleSession(dashboardFindings()));
    const auto model = makeSettingsModel();
    app::SummaryView view(*model, activation);
    showAt(view, {1000, 900});
    EXPECT_TRUE(view.showsHero());
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("headerScanButton")), nullptr);
    EXPECT_EQ(child<QLabel>(view, QStringLiteral("statusLine")).text(),
              text(QStringLiteral("summary.subheadline")));
    // While shown, the relative-time timer runs once every 60 s.
    EXPECT_TRUE(view.relativeTimeTimer().isActive());
    EXPECT_EQ(view.relativeTimeTimer().interval(), 60'000);

    child<QPushButton>(child<QWidget>(view, QStringLiteral("firstScanHero")),
                       QStringLiteral("scanButtonStart"))
        .click();
    // The fake holds the scan running until `release`, so the page can be checked mid-scan.
    ASSERT_TRUE(env.scans->waitUntilRunning());
    settle();
    EXPECT_FALSE(view.showsHero());
    // During the scan the cards replace the hero, but the header button is still absent.
    EXPECT_NE(view.findChild<QWidget*>(QStringLiteral("summaryCards")), nullptr);
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("headerScanButton")), nullptr);
    EXPECT_EQ(child<QLabel>(view, QStringLiteral("statusLine")).text(),
              app::L10n::format(QStringLiteral("summary.scanning"), {std::int64_t{0}, std::int64_t{11}}));

    // Releasing the fake lets the scan finish; once the model's scan state changes, the header
    // button offers to scan again.
    env.scans->release();
    ASSERT_TRUE(waitFor(*model, &AppModel::scanStateChanged));
    settle();
    auto& header = child<app::ScanButton>(view, QStringLiteral("headerScanButton"));
    EXPECT_TRUE(header.startButton().isVisible());
    EXPECT_EQ(header.startButton().text(), text(QStringLiteral("action.scanAgain")));
    EXPECT_TRUE(
        child<QLabel>(view, QStringLiteral("statusLine")).text().startsWith(QStringLiteral("Last scan")));

    // Hiding the page stops the relative-time timer.
    view.hide();
    EXPECT_FALSE(view.relativeTimeTimer().isActive());
}

TEST_F(SummaryViewTest, TheColumnIsAtMost1100WideAndCentred) {
    storeSession(dashboardFindings());
    const auto model = makeSettingsModel();
    app::SummaryView view(*model, activation);
    // At 1600 px the column is capped at `kMaximumColumnWidth`; at 800 px it takes the viewport's
    // whole width.
    for (const int width : {1600, 800}) {
        showAt(view, {width, 900});
        const QWidget& column = child<QWidget>(view, QStringLiteral("summaryColumn"));
        const int available = view.viewport()->width();
        EXPECT_EQ(column.width(), std::min(available, app::SummaryView::kMaximumColumnWidth)) << width;
        // The column's left offset is half of the spare width, with 1 px allowed for rounding.
        EXPECT_LE(std::abs(column.x() - (available - column.width()) / 2), 1) << width;
    }
}

TEST_F(SummaryViewTest, CtrlRInTheWindowStartsOneScanFromTheHero) {
    const auto model = makeSettingsModel();
    auto views = std::make_shared<app::ViewSlots>();
    // Only the summary page is given a factory, which builds the view with the fixture's
    // activation notifier.
    views->pages[SidebarItem::summary] = [this](AppModel& m, QWidget* parent) {
        return new app::SummaryView(m, activation, parent);
    };
    app::MainWindow window(
        *model, [] { return false; }, nullptr, views);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    settle();
    ASSERT_NE(window.findChild<QWidget*>(QStringLiteral("firstScanHero")), nullptr);
    // The first Ctrl+R starts a scan from the hero; the second, sent while that scan runs, must
    // not start another, so the run count stays 1.
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(env.scans->waitUntilRunning());
    settle();
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
    settle();
    EXPECT_EQ(env.scans->runs(), 1);
    // Releases the held scan and waits for it to end before the window is destroyed.
    env.scans->release();
    ASSERT_TRUE(waitFor(*model, &AppModel::scanStateChanged));
}

TEST_F(SummaryViewTest, TheApplicationShowsTheDashboardAsItsSummaryPage) {
    const auto model = makeSettingsModel();
    const auto views = app::applicationViews();
    ASSERT_TRUE(views->onboarding);
    QWidget host;
    // The application's own view table makes the summary page a `SummaryView` with the summary
    // page's name.
    QWidget* page = app::makePage(views.get(), SidebarItem::summary, *model, &host);
    EXPECT_NE(qobject_cast<app::SummaryView*>(page), nullptr);
    EXPECT_EQ(page->objectName(), app::pageName(SidebarItem::summary));
}

TEST_F(SummaryViewTest, HoveringATileDeepensItAndLeavingRestoresIt) {
    storeSession(dashboardFindings());
    const auto model = makeSettingsModel();
    app::SummaryView view(*model, activation);
    showAt(view, {1000, 900});
    auto& tile = child<app::CategoryTile>(view, QStringLiteral("categoryTile.nodeModules"));
    EXPECT_EQ(tile.hoverAmount(), 0.0);
    // The enter event is sent straight to the tile, with no real pointer movement.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(&tile, &enter);
    // Right after the enter event the hover amount is still below 1; it must reach exactly 1
    // within 2 s, then return to 0 after leaving.
    EXPECT_LT(tile.hoverAmount(), 1.0) << "the change is eased, not instant";
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile.hoverAmount() == 1.0; }, 2'000));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&tile, &leave);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile.hoverAmount() == 0.0; }, 2'000));
}

TEST_F(SummaryViewTest, ScanButtonProgressAndTwoCancels) {
    const auto model = makeSettingsModel();
    app::ScanButton button(*model, true);
    showAt(button, {300, 60});
    EXPECT_TRUE(button.startButton().toolTip().isEmpty());
    button.startButton().click();
    ASSERT_TRUE(env.scans->waitUntilRunning());
    // A report of 0 of 0 still gives the progress bar a maximum of 1 and a value of 0.
    ASSERT_TRUE(env.scans->report(0, 0));
    settle();
    EXPECT_EQ(button.progress().maximum(), 1);
    EXPECT_EQ(button.progress().value(), 0);
    // Two cancel clicks during one scan still leave a single run, recorded as stopped, and the
    // start button returns.
    button.cancelButton().click();
    button.cancelButton().click();
    ASSERT_TRUE(waitFor(*model, &AppModel::scanStateChanged));
    settle();
    EXPECT_TRUE(env.scans->lastScanStopped());
    EXPECT_EQ(env.scans->runs(), 1);
    EXPECT_TRUE(button.startButton().isVisible());
}

}  // namespace
}  // namespace tovra::test
