#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/browser/PageHeader.hpp"
#include "app/model/BoundedQString.hpp"
#include "app/model/L10n.hpp"
#include "app/model/TextInPlace.hpp"
#include "app/pages/HistoryList.hpp"
#include "app/pages/PagePieces.hpp"
#include "app/pages/PlanItemList.hpp"
#include "app/pages/PlanReviewView.hpp"
#include "app/pages/ProtectedView.hpp"
#include "app/pages/PutBackName.hpp"
#include "app/pages/ResultItemList.hpp"
#include "app/shell/DiskFigures.hpp"
#include "app/shell/ElidedLabel.hpp"
#include "tests/app/pages/support/PagesFixture.hpp"
#include "tests/app/support/OutsizedText.hpp"
#include "tests/app/support/views/Looks.hpp"
#include "tests/app/support/views/ReadingOrder.hpp"

namespace tovra::test {
namespace {

using app::ExecutionReviewing;

/// The rows of a list as text: "line:<text>" for a line, "item:<n>[first][last]" for an item.
std::vector<std::string> shape(const app::CardListModel& model) {
    std::vector<std::string> rows;
    for (int n = 0; n < model.rowCount(); ++n) {
        const app::CardRow& row = model.row(n);
        if (row.line) {
            if (!row.line->text.isEmpty()) {
                rows.push_back("line:" + row.line->text.toStdString());
            }
            continue;
        }
        rows.push_back("item:" + std::to_string(row.item) + (row.first ? " first" : "") +
                       (row.last ? " last" : ""));
    }
    return rows;
}

/// One plan's items as the plan, the run's result and the history list them.
struct ListedMoves {
    app::PlanItemList plan;
    app::ResultItemList result;
    app::HistoryListModel history;

    /// The texts of the nth item of each list; the plan's rows start after the Trash section's header.
    [[nodiscard]] const app::PlanItemTexts& planned(std::size_t n) const {
        return plan.itemsModel().item(plan.model()->index(static_cast<int>(n) + 1, 0));
    }
    [[nodiscard]] const app::ResultItemTexts& done(std::size_t n) const {
        return result.itemsModel().item(result.model()->index(static_cast<int>(n), 0));
    }
    [[nodiscard]] const app::HistoryItemRow& moved(std::size_t n) const {
        return history.item(history.indexOf(0, n));
    }
};

class PageLists : public PagesFixture {
protected:
    /// Writes a file at the `relative` path of each of `named` under the work folder and lists them as
    /// one plan, the run's result and the history (each put back where it was) show them; each item
    /// titled with its relative path when `titled`, else "x".
    template <typename Named>
    std::unique_ptr<ListedMoves> listMoves(const std::vector<Named>& named, bool titled) {
        CleanupPlan plan;
        ExecutionReport report;
        report.planID = Uuid::random();
        report.finishedAt = env.now;
        HistoryLog history;
        for (const Named& one : named) {
            const std::string path = work + "/" + one.relative;
            writeFile(path, "x");
            PlanItem item;
            item.id = Uuid::random();
            item.title = LocalizedText{titled ? one.relative : "x", {}};
            item.target = Target::forPath(path, FS::identity(path));
            plan.items.push_back(item);
            ItemResult result;
            result.item = item;
            result.status = ItemStatus::succeeded;
            report.items.push_back(result);
            history.restored[result.id()] = path;
        }
        history.reports = {report};
        auto listed = std::make_unique<ListedMoves>();
        listed->plan.itemsModel().setPlan(plan, {}, {env.home});
        listed->result.itemsModel().setReport(report, {env.home});
        listed->history.setHistory(history, env.home + "/.local/share");
        return listed;
    }
};

TEST_F(PageLists, ThePlanListsTrashAndToolItemsInSectionsThenTheRefusedFindings) {
    const auto model = modelReviewing({"a", "b"});
    auto reviewing = std::get<ExecutionReviewing>(model->execution());
    PlanItem image = reviewing.plan.items.at(0);
    image.id = Uuid::random();
    image.operation = OperationKind::dockerImageRemove;
    image.target = Target::forDockerImage("sha256:4f1c");
    reviewing.plan.items.insert(reviewing.plan.items.begin() + 1, image);
    reviewing.rejections = {PlanRejection{"gone-finding", LocalizedText{"It changed.", {}}}};
    app::PlanReviewView page(*model, reviewing);
    const auto text = [](const char* key) { return app::L10n::text(QString::fromLatin1(key)).toStdString(); };
    // Plan order within each section; the image (second in the plan) goes to the tool section.
    EXPECT_EQ(shape(page.list().itemsModel()),
              (std::vector<std::string>{
                  "line:" + text("plan.trash.header.short"), "item:0 first", "item:2 last",
                  "line:" + text("plan.trash.footer"), "line:" + text("plan.tool.header"),
                  "item:1 first last", "line:" + text("plan.tool.footer"),
                  "line:" + text("plan.rejected.header"), "line:gone-finding \u2014 It changed."}));
}

TEST_F(PageLists, APlanRowsContextMenuCopiesItsLocationAsPlainText) {
    CleanupPlan plan;
    for (const auto& target : {Target::forPath(env.home + "/code/<b>shop</b>", std::nullopt),
                               Target::forDockerImage("sha256:4f1c")}) {
        PlanItem item;
        item.id = Uuid::random();
        item.target = target;
        item.operation = target.path ? OperationKind::moveToTrash : OperationKind::dockerImageRemove;
        plan.items.push_back(item);
    }
    app::PlanItemList list;
    list.itemsModel().setPlan(plan, {}, {env.home});
    const auto copied = [&](int row) {
        QApplication::clipboard()->clear();
        const auto menu = list.menuFor(list.model()->index(row, 0));
        EXPECT_NE(menu, nullptr);
        if (!menu || menu->actions().size() != 1) {
            return std::string("no menu");
        }
        EXPECT_EQ(menu->actions()[0]->text(), app::L10n::text(QStringLiteral("plan.copyLocation")));
        menu->actions()[0]->trigger();
        return QApplication::clipboard()->text().toStdString();
    };
    // Header, item, footer, header, item.
    EXPECT_EQ(copied(1), env.home + "/code/<b>shop</b>");
    EXPECT_EQ(copied(4), "sha256:4f1c");
    EXPECT_EQ(list.menuFor(list.model()->index(0, 0)), nullptr);
}

TEST_F(PageLists, AResultRowShowsTheReasonElseTheLocationTheSizeAndTheStatus) {
    struct Case {
        const char* name;
        Target target;
        ItemStatus status;
        std::optional<std::string> reason;
        std::optional<std::int64_t> trashed;
        std::optional<std::int64_t> tool;
        QString detail;
        bool detailIsReason;
        QString size;
        QString location;
    };
    const std::string home = env.home;
    const auto text = [](const std::string& value) { return QString::fromStdString(value); };
    const std::vector<Case> cases{
        {"trashed", Target::forPath(home + "/code/<b>shop</b>", std::nullopt), ItemStatus::succeeded,
         std::nullopt, 2'000'000, std::nullopt, QStringLiteral("~/code/<b>shop</b>"), false,
         app::byteText(2'000'000), text(home + "/code/<b>shop</b>")},
        {"reason before path", Target::forPath(home + "/code/x", std::nullopt), ItemStatus::failed,
         "It changed.", std::nullopt, std::nullopt, QStringLiteral("It changed."), true, QString(),
         text(home + "/code/x")},
        {"home only as a whole folder", Target::forPath(home + "ice/x", std::nullopt), ItemStatus::succeeded,
         std::nullopt, 10, std::nullopt, text(home + "ice/x"), false, app::byteText(10),
         text(home + "ice/x")},
        {"tool size", Target::forDockerBuildCache(), ItemStatus::succeeded, std::nullopt, std::nullopt,
         400'000'000, QString(), false, app::byteText(400'000'000), QStringLiteral("build-cache")},
        {"trash size first", Target::forDockerImage("sha256:4f1c"), ItemStatus::skipped, std::nullopt, 5, 7,
         QString(), false, app::byteText(5), QStringLiteral("sha256:4f1c")},
        {"no size", Target::forDockerImage("sha256:4f1c"), ItemStatus::cancelled, std::nullopt, std::nullopt,
         std::nullopt, QString(), false, QString(), QStringLiteral("sha256:4f1c")},
    };
    ExecutionReport report;
    for (const Case& test : cases) {
        ItemResult result;
        result.item.id = Uuid::random();
        result.item.title = LocalizedText{"two\nlines", {}};
        result.item.technicalName = "build-cache";
        result.item.target = test.target;
        result.status = test.status;
        if (test.reason) {
            result.reason = LocalizedText{*test.reason, {}};
        }
        result.bytesMovedToTrash = test.trashed;
        result.toolReportedBytes = test.tool;
        report.items.push_back(result);
    }
    app::ResultItemList list;
    list.itemsModel().setReport(report, {home});
    EXPECT_EQ(shape(list.itemsModel()), (std::vector<std::string>{"item:0 first", "item:1", "item:2",
                                                                  "item:3", "item:4", "item:5 last"}));
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const Case& test = cases[n];
        const QModelIndex index = list.model()->index(static_cast<int>(n), 0);
        const app::ResultItemTexts& row = list.itemsModel().item(index);
        EXPECT_EQ(row.title, QStringLiteral("two\uFFFDlines")) << test.name;
        EXPECT_EQ(row.detail, test.detail) << test.name;
        EXPECT_EQ(row.detailIsReason, test.detailIsReason) << test.name;
        EXPECT_EQ(row.size, test.size) << test.name;
        EXPECT_EQ(row.statusText,
                  app::L10n::text(QStringLiteral("status.") + QString::fromLatin1(storedText(test.status))))
            << test.name;
        // The context menu copies the location as plain text, whole.
        QApplication::clipboard()->clear();
        const auto menu = list.menuFor(index);
        ASSERT_NE(menu, nullptr) << test.name;
        ASSERT_EQ(menu->actions().size(), 1) << test.name;
        EXPECT_EQ(menu->actions()[0]->text(), app::L10n::text(QStringLiteral("plan.copyLocation")));
        menu->actions()[0]->trigger();
        EXPECT_EQ(QApplication::clipboard()->text(), test.location) << test.name;
    }
}

// A folder may be named with a line break or a tab. Where the user checks what moves and what moved, its
// name and place stay on their one line, with each such character shown as U+FFFD, and a copy of the
// location gives the whole path on that one line.
TEST_F(PageLists, ANameWithALineBreakStaysOnItsLineInThePlanAndTheHistory) {
    const std::string name = "two\nlines\tend";
    const QString shown = QStringLiteral("two\uFFFDlines\uFFFDend");
    const std::string folder = work + "/" + name;
    makeDirs(folder);
    PlanItem item;
    item.id = Uuid::random();
    item.title = LocalizedText{"node_modules \u00B7 " + name, {}};
    item.target = Target::forPath(folder, FS::identity(folder));
    const QString title = QStringLiteral("node_modules \u00B7 ") + shown;
    const auto noLineBreak = [](const QVariant& text) {
        return !text.toString().contains(QLatin1Char('\n')) && !text.toString().contains(QLatin1Char('\t'));
    };

    CleanupPlan plan;
    plan.items = {item};
    app::PlanItemList list;
    list.itemsModel().setPlan(plan, {}, {env.home});
    const QModelIndex planRow = list.model()->index(1, 0);
    ASSERT_TRUE(list.itemsModel().isItem(planRow));
    EXPECT_EQ(list.itemsModel().item(planRow).title, title);
    EXPECT_EQ(list.itemsModel().item(planRow).location, QStringLiteral("~/work/") + shown);
    EXPECT_TRUE(noLineBreak(list.model()->data(planRow, Qt::DisplayRole)));
    QApplication::clipboard()->clear();
    const auto menu = list.menuFor(planRow);
    ASSERT_NE(menu, nullptr);
    menu->actions().at(0)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(work + "/") + shown);

    // A refused finding's line: its name, then its reason.
    const auto model = modelReviewing({"a"});
    auto reviewing = std::get<ExecutionReviewing>(model->execution());
    reviewing.rejections = {PlanRejection{"gone\nfinding", LocalizedText{"It\u2028changed.", {}}}};
    app::PlanReviewView page(*model, reviewing);
    const auto& rows = page.list().itemsModel();
    EXPECT_EQ(rows.row(rows.rowCount() - 2).line->text,
              QStringLiteral("gone\uFFFDfinding \u2014 It\uFFFDchanged."));

    HistoryLog history;
    ExecutionReport report;
    report.planID = Uuid::random();
    report.finishedAt = env.now;
    ItemResult result;
    result.item = item;
    result.status = ItemStatus::succeeded;
    report.items = {result};
    history.reports = {report};
    history.restored[result.id()] = folder;
    app::HistoryListModel historyRows;
    historyRows.setHistory(history, env.home + "/.local/share");
    const QModelIndex historyRow = historyRows.indexOf(0, 0);
    const app::HistoryItemRow& row = historyRows.item(historyRow);
    EXPECT_EQ(row.title, title);
    // The history names the path in full.
    const QString path = QString::fromStdString(work + "/") + shown;
    EXPECT_EQ(row.target, path);
    EXPECT_EQ(row.restoredTo, app::L10n::format(QStringLiteral("history.restoredTo"), {path}));
    EXPECT_TRUE(noLineBreak(historyRows.data(historyRow, Qt::DisplayRole)));
}

/// A name from outside under the work folder, as it shows and as its parts are read.
struct OutsideName {
    std::string relative;
    /// As the views show it, its bidirectional controls as U+FFFD.
    QString shown;
    /// Its parts in reading order, drawn from left to right.
    QStringList parts;
    /// A part that reads right to left in its place; empty for none.
    QString rightToLeft{};
};

/// A right-to-left override before a file's extension ("thesis-finalxcod.mkv" where it acts) and before
/// a folder's name ("projects/seludom_edon/peek"), a Hebrew folder, and two files whose Hebrew name and
/// digits stand each way round ("HEBREW.2024" must not read as "2024.HEBREW", nor the other way).
std::vector<OutsideName> outsideNames() {
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    return {
        {"thesis-final\u202Evkm.docx",
         QStringLiteral("thesis-final\uFFFDvkm.docx"),
         {QStringLiteral("thesis-final"), QStringLiteral("vkm"), QStringLiteral(".docx")}},
        {"projects/\u202Ekeep/node_modules",
         QStringLiteral("projects/\uFFFDkeep/node_modules"),
         {QStringLiteral("projects/"), QStringLiteral("keep"), QStringLiteral("/node_modules")}},
        {hebrew.toStdString() + "/node_modules",
         hebrew + QStringLiteral("/node_modules"),
         {hebrew, QStringLiteral("/node_modules")},
         hebrew},
        {hebrew.toStdString() + ".2024",
         hebrew + QStringLiteral(".2024"),
         {hebrew, QStringLiteral(".2024")},
         hebrew},
        {"2024." + hebrew.toStdString(),
         QStringLiteral("2024.") + hebrew,
         {QStringLiteral("2024."), hebrew},
         hebrew},
    };
}

/// Succeeds when `text` is `expected` and is drawn in `font` in the reading order of `name`'s parts,
/// after `before`.
::testing::AssertionResult readsAs(const QString& text, const QString& expected, const QFont& font,
                                   const OutsideName& name, const QString& before = {}) {
    if (asRead(text) != expected) {
        return ::testing::AssertionFailure()
               << "\"" << text.toStdString() << "\" is not \"" << expected.toStdString() << "\"";
    }
    QStringList parts = name.parts;
    if (!before.isEmpty()) {
        parts.prepend(before);
    }
    if (auto inOrder = drawnInOrder(text, font, parts); !inOrder) {
        return inOrder;
    }
    return name.rightToLeft.isEmpty() ? ::testing::AssertionSuccess()
                                      : drawnRightToLeft(text, font, name.rightToLeft);
}

// A bidirectional control in a name acts past it: where the user checks what moves, what moved and what
// is protected, each shows as U+FFFD, and every part of a name and of the path around it is drawn where
// it is read. A Hebrew name reads right to left in its place, and its digits where they are read, in the
// items' titles as in their paths. The names are real files.
TEST_F(PageLists, ANamesBidirectionalControlsCannotTurnItsPlaceAroundInThePlanResultAndHistory) {
    const std::vector<OutsideName> names = outsideNames();
    const auto lists = listMoves(names, true);
    const QString home = QStringLiteral("~/work/");
    const QString full = QString::fromStdString(work + "/");
    for (std::size_t n = 0; n < names.size(); ++n) {
        const OutsideName& name = names[n];
        SCOPED_TRACE(name.relative);
        const app::PlanItemTexts& planned = lists->planned(n);
        EXPECT_TRUE(readsAs(planned.title, name.shown, app::itemTitleFont(), name));
        EXPECT_TRUE(readsAs(planned.location, home + name.shown, app::locationFont(), name, home));
        const app::ResultItemTexts& done = lists->done(n);
        EXPECT_TRUE(readsAs(done.title, name.shown, app::itemTitleFont(), name));
        EXPECT_TRUE(readsAs(done.location, home + name.shown, app::locationFont(), name, home));
        const app::HistoryItemRow& moved = lists->moved(n);
        EXPECT_TRUE(readsAs(moved.title, name.shown, app::itemTitleFont(), name));
        EXPECT_TRUE(readsAs(moved.target, full + name.shown, app::locationFont(), name, full));
        EXPECT_TRUE(readsAs(moved.restoredTo,
                            app::L10n::format(QStringLiteral("history.restoredTo"), {full + name.shown}),
                            app::textFont(app::TextStyle::caption), name, full));
    }

    // A refused finding's line: its name, then its reason.
    const auto model = modelReviewing({"a"});
    auto reviewing = std::get<ExecutionReviewing>(model->execution());
    for (const OutsideName& name : names) {
        reviewing.rejections.push_back(PlanRejection{name.relative, LocalizedText{"It changed.", {}}});
    }
    app::PlanReviewView page(*model, reviewing);
    const auto& rows = page.list().itemsModel();
    for (std::size_t n = 0; n < names.size(); ++n) {
        const OutsideName& name = names[n];
        OutsideName line = name;
        line.parts << QStringLiteral(" \u2014 It changed.");
        const int at = rows.rowCount() - 1 - static_cast<int>(names.size() - n);
        EXPECT_TRUE(readsAs(rows.row(at).line->text, name.shown + QStringLiteral(" \u2014 It changed."),
                            app::textFont(app::TextStyle::callout), line))
            << name.relative;
    }
}

/// A path under the work folder whose names hold right-to-left letters, with its parts in reading order
/// and the part that reads right to left in its place.
struct RightToLeftPath {
    std::string relative;
    QStringList parts;
    QString rightToLeft;
};

/// Two different folders that the same names lead to in the other order, a file's name and extension
/// both ways round, and a Hebrew name with a number before a folder named with digits.
std::vector<RightToLeftPath> rightToLeftPaths() {
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    const QString backup = QStringLiteral("\u05D2\u05D9\u05D1\u05D5\u05D9 2");
    const std::string h = hebrew.toStdString();
    return {
        {"projects/" + h + "/2024/node_modules", {"projects/", hebrew, "/2024/node_modules"}, hebrew},
        {"projects/2024/" + h + "/node_modules", {"projects/2024/", hebrew, "/node_modules"}, hebrew},
        {"files/" + h + ".2024", {"files/", hebrew, ".2024"}, hebrew},
        {"files/2024." + h, {"files/2024.", hebrew}, hebrew},
        {"backups/" + backup.toStdString() + "/2024", {"backups/", backup, "/2024"}, backup},
    };
}

/// Succeeds when `text` reads `before` + the path, drawn in the order of its parts after `before`, its
/// right-to-left part read right to left in its place.
::testing::AssertionResult readsInPlace(const QString& text, const QString& before, const QFont& font,
                                        const RightToLeftPath& path) {
    const QString expected = before + QString::fromStdString(path.relative);
    if (asRead(text) != expected) {
        return ::testing::AssertionFailure()
               << "\"" << text.toStdString() << "\" does not read \"" << expected.toStdString() << "\"";
    }
    if (auto inOrder = drawnInOrder(text, font, QStringList{before} + path.parts); !inOrder) {
        return inOrder;
    }
    return drawnRightToLeft(text, font, path.rightToLeft);
}

// "~/projects/HEBREW/2024/node_modules" must not read as the real, different folder
// "~/projects/2024/HEBREW/node_modules", nor a file "HEBREW.2024" as "2024.HEBREW": where the user checks
// what moves, what moved and what can be put back, each name of a path is drawn in its place.
TEST_F(PageLists, EachNameOfAPathKeepsItsPlaceWhateverItsLettersInThePlanResultAndHistory) {
    const std::vector<RightToLeftPath> paths = rightToLeftPaths();
    const auto lists = listMoves(paths, false);
    const QString home = QStringLiteral("~/work/");
    const QString full = QString::fromStdString(work + "/");
    for (std::size_t n = 0; n < paths.size(); ++n) {
        const RightToLeftPath& path = paths[n];
        SCOPED_TRACE(path.relative);
        EXPECT_TRUE(readsInPlace(lists->planned(n).location, home, app::locationFont(), path));
        const app::ResultItemTexts& done = lists->done(n);
        EXPECT_TRUE(readsInPlace(done.location, home, app::locationFont(), path));
        EXPECT_TRUE(readsInPlace(done.detail, home, app::locationFont(), path));
        const app::HistoryItemRow& moved = lists->moved(n);
        EXPECT_TRUE(readsInPlace(moved.target, full, app::locationFont(), path));
        const QString restoredTo = app::L10n::format(QStringLiteral("history.restoredTo"), {full});
        EXPECT_TRUE(readsInPlace(moved.restoredTo, restoredTo, app::textFont(app::TextStyle::caption), path));
    }
}

TEST_F(PageLists, EachNameOfAPathKeepsItsPlaceWhateverItsLettersOnTheProtectedPage) {
    AppSettings settings = configuredSettings();
    const std::vector<RightToLeftPath> paths = rightToLeftPaths();
    for (const RightToLeftPath& path : paths) {
        const std::string file = work + "/" + path.relative;
        writeFile(file, "x");
        settings.protectedEntries.push_back({ProtectedEntry::Kind::target, "path:" + file, env.now});
        settings.activeProjects.push_back(file);
    }
    const auto model = makeModel({}, settings);
    app::ProtectedView page(*model);
    const QString home = QStringLiteral("~/work/");
    for (const RightToLeftPath& path : paths) {
        SCOPED_TRACE(path.relative);
        for (const char* list : {"protectedEntry", "activeProject"}) {
            const auto labels = page.findChildren<app::ElidedLabel*>(QString::fromLatin1(list));
            const auto label = std::find_if(labels.begin(), labels.end(), [&](const app::ElidedLabel* shown) {
                return asRead(shown->text()) == home + QString::fromStdString(path.relative);
            });
            ASSERT_NE(label, labels.end()) << list;
            EXPECT_TRUE(readsInPlace((*label)->text(), home, (*label)->font(), path)) << list;
        }
    }
}

TEST_F(PageLists, ANamesBidirectionalControlsCannotTurnItsPlaceAroundOnTheProtectedPage) {
    const std::vector<OutsideName> names = outsideNames();
    AppSettings settings = configuredSettings();
    std::vector<Finding> findings;
    for (const OutsideName& name : names) {
        const std::string path = work + "/" + name.relative;
        writeFile(path, "x");
        settings.protectedEntries.push_back({ProtectedEntry::Kind::target, "path:" + path, env.now});
        settings.activeProjects.push_back(path);
        Finding busy = sampleFinding(name.relative);
        busy.protection = ProtectionState::inUse;
        findings.push_back(busy);
    }
    const auto model = makeModel(findings, settings);
    app::ProtectedView page(*model);
    // The label of each list that shows `expected`, read as `name` reads.
    const auto reads = [&](const char* list, const QString& expected, const OutsideName& name,
                           const QString& before) {
        for (const auto* label : page.findChildren<app::ElidedLabel*>(QString::fromLatin1(list))) {
            if (asRead(label->text()) == expected) {
                return readsAs(label->text(), expected, label->font(), name, before);
            }
        }
        return ::testing::AssertionFailure() << list << " shows no \"" << expected.toStdString() << "\"";
    };
    const QString home = QStringLiteral("~/work/");
    for (const OutsideName& name : names) {
        SCOPED_TRACE(name.relative);
        EXPECT_TRUE(reads("protectedEntry", home + name.shown, name, home));
        EXPECT_TRUE(reads("activeProject", home + name.shown, name, home));
        EXPECT_TRUE(reads("busyTitle", name.shown, name, {}));
    }
}

// Copy location copies the target as the system names it, whole, so that a pasted path exists: never
// cut inside a name (a long emoji chain shows cut), never from the home, a bidirectional control kept.
// Only a control character is shown as U+FFFD, so that a pasted line break cannot run a command.
TEST_F(PageLists, CopyLocationCopiesTheWholePathAsTheSystemNamesItOnOneLine) {
    const std::string chain = emojiChain();
    struct Case {
        const char* name;
        std::string path;
        /// What is copied; the path itself when absent.
        std::optional<QString> copied;
    };
    const std::vector<Case> cases{
        {"a long emoji chain", work + "/" + chain + "/node_modules", std::nullopt},
        {"a right-to-left override", work + "/projects/\u202Ekeep/node_modules", std::nullopt},
        {"a line break and a tab", work + "/two\nlines\tend",
         QString::fromStdString(work) + QStringLiteral("/two\uFFFDlines\uFFFDend")},
    };
    CleanupPlan plan;
    ExecutionReport report;
    for (const Case& test : cases) {
        makeDirs(test.path);
        PlanItem item;
        item.id = Uuid::random();
        item.title = LocalizedText{"x", {}};
        item.target = Target::forPath(test.path, FS::identity(test.path));
        plan.items.push_back(item);
        ItemResult result;
        result.item = item;
        result.status = ItemStatus::succeeded;
        report.items.push_back(result);
    }
    app::PlanItemList planList;
    planList.itemsModel().setPlan(plan, {}, {env.home});
    app::ResultItemList resultList;
    resultList.itemsModel().setReport(report, {env.home});
    const auto copied = [](app::CardList& list, int row) {
        QApplication::clipboard()->clear();
        const auto menu = list.menuFor(list.model()->index(row, 0));
        if (!menu || menu->actions().size() != 1) {
            return QStringLiteral("no menu");
        }
        menu->actions()[0]->trigger();
        return QApplication::clipboard()->text();
    };
    // The emoji chain shows cut inside its name.
    EXPECT_TRUE(planList.itemsModel().item(planList.model()->index(1, 0)).location.contains(u'\u2026'));
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const Case& test = cases[n];
        const int row = static_cast<int>(n);
        const QString expected = test.copied.value_or(QString::fromStdString(test.path));
        // The plan's rows start after the Trash section's header.
        EXPECT_EQ(copied(planList, row + 1), expected) << test.name;
        EXPECT_EQ(copied(resultList, row), expected) << test.name;
        if (!test.copied) {
            EXPECT_TRUE(std::filesystem::is_directory(copied(planList, row + 1).toStdString())) << test.name;
        }
    }
}

// A history row's title wraps, between words where it can and inside a word longer than the line, over
// three lines at most; where it goes on, the third ends in "…". A name with a line break is one line.
TEST_F(PageLists, AHistoryTitleWrapsInsideALongWordAndEndsInAnEllipsisWhereItIsCut) {
    struct Case {
        const char* name;
        std::string title;
        int lines;
        bool cut;
    };
    const QFontMetrics metrics(app::itemTitleFont());
    // The text column of a row 600 wide is 400 to 480 pixels wide, by the width of its status.
    std::string word;
    while (metrics.horizontalAdvance(QString::fromStdString(word)) < 530) {
        word += 'w';
    }
    const std::vector<Case> cases{
        {"short", "node_modules \u00B7 web-shop", 1, false},
        {"line break", "node_modules \u00B7 two\nlines", 1, false},
        {"long word", word, 2, false},
        {"longer word", "node_modules \u00B7 " + std::string(400, 'w'), 3, true},
        {"many words",
         "node_modules \u00B7 " +
             [] {
                 std::string words;
                 for (int n = 0; n < 80; ++n) {
                     words += "word" + std::to_string(n) + " ";
                 }
                 return words;
             }(),
         3, true},
    };
    HistoryLog history;
    ExecutionReport report;
    report.planID = Uuid::random();
    report.finishedAt = env.now;
    for (const Case& test : cases) {
        ItemResult result;
        result.item.id = Uuid::random();
        result.item.title = LocalizedText{test.title, {}};
        result.item.target = Target::forDockerBuildCache();
        result.status = ItemStatus::skipped;
        report.items.push_back(result);
    }
    history.reports = {report};
    app::HistoryList list;
    list.historyModel().setHistory(history, env.home + "/.local/share");
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 600, 0);
    int oneLineHigh = 0;
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const Case& test = cases[n];
        const QModelIndex index = list.historyModel().indexOf(0, n);
        const QString shown = list.rowDelegate().shownTitle(option.rect, index);
        const QStringList lines = shown.split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), test.lines) << test.name;
        EXPECT_EQ(shown.endsWith(QStringLiteral("\u2026")), test.cut) << test.name;
        const int height = list.itemDelegate()->sizeHint(option, index).height();
        if (n == 0) {
            oneLineHigh = height;
        }
        // Each line within the text column, and the row as high as its lines.
        for (const QString& line : lines) {
            EXPECT_LT(metrics.horizontalAdvance(line),
                      600 - 2 * (app::CardListDelegate::kSideInset + app::CardListDelegate::kItemPaddingH))
                << test.name;
        }
        EXPECT_EQ(height, oneLineHigh + (test.lines - 1) * metrics.lineSpacing()) << test.name;
    }
}

// A history title drawn over several lines keeps its names in place on each: every line is laid out from
// the left and closes the right-to-left piece it cuts, so that no line turns around or carries the next
// line's digits; together the lines read the title.
TEST_F(PageLists, AHistoryTitleKeepsItsNamesInPlaceOnEachOfItsLines) {
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    const QString name = (hebrew + QLatin1Char(' ')).repeated(40) + QStringLiteral("2024.") + hebrew;
    ItemResult result;
    result.item.id = Uuid::random();
    result.item.title = LocalizedText{"%@ \u00B7 node_modules", {name.toStdString()}};
    result.item.target = Target::forDockerBuildCache();
    result.status = ItemStatus::skipped;
    ExecutionReport report;
    report.planID = Uuid::random();
    report.finishedAt = env.now;
    report.items = {result};
    HistoryLog history;
    history.reports = {report};
    app::HistoryList list;
    list.historyModel().setHistory(history, env.home + "/.local/share");
    const QString shown =
        list.rowDelegate().shownTitle(QRect(0, 0, 600, 0), list.historyModel().indexOf(0, 0));
    const QStringList lines = shown.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2);
    for (const QString& line : lines) {
        EXPECT_TRUE(line.startsWith(QChar(app::kLeftToRightMark))) << line.toStdString();
        EXPECT_EQ(line.count(QChar(app::kRightToLeftMark)) % 2, 0) << line.toStdString();
        EXPECT_TRUE(drawnRightToLeft(line, app::itemTitleFont(), hebrew)) << line.toStdString();
    }
    EXPECT_TRUE(name.startsWith(asRead(lines.join(QLatin1Char(' '))).chopped(1)));
}

// Combining marks stack above and below their letter, as high as there are marks: a row of a page's list
// paints them only inside itself, never over the rows around it.
TEST_F(PageLists, MarksStackedOnALetterPaintOnlyInsideTheirRow) {
    const std::string above = stackedMarks("Z");
    const std::string below = stackedMarks("q", "\xCC\xA3");  // dots below
    ItemResult result;
    result.item.id = Uuid::random();
    result.item.title = LocalizedText{above, {}};
    result.item.technicalName = below;
    result.item.target = Target::forPath(env.home + "/" + below, std::nullopt);
    result.status = ItemStatus::failed;
    result.reason = LocalizedText{below, {}};
    ExecutionReport report;
    report.items = {result};
    app::ResultItemList list;
    list.itemsModel().setReport(report, {env.home});
    list.resize(600, 400);
    const QModelIndex index = list.model()->index(0, 0);
    ASSERT_TRUE(list.itemsModel().isItem(index));

    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.rect = QRect(0, 0, 600, 100);
    const RowPixels pixels = paintedRow(list, index, list.itemDelegate()->sizeHint(option, index).height());
    EXPECT_GT(pixels.inside, 0);
    EXPECT_EQ(pixels.outside, 0);
}

TEST_F(PageLists, AReportWithoutItemsIsItsDateLineAloneWithoutACard) {
    HistoryLog history;
    for (const std::size_t count : {2u, 0u, 1u}) {
        ExecutionReport report;
        report.planID = Uuid::random();
        report.finishedAt = env.now;
        for (std::size_t n = 0; n < count; ++n) {
            ItemResult result;
            result.item.id = Uuid::random();
            result.status = ItemStatus::skipped;
            report.items.push_back(result);
        }
        history.reports.push_back(report);
    }
    app::HistoryListModel model;
    model.setHistory(history, env.home + "/.local/share");
    const std::string date = "line:" + app::formattedDateTime(env.now).toStdString();
    EXPECT_EQ(shape(model), (std::vector<std::string>{date, "item:0 first", "item:1 last", date, date,
                                                      "item:2 first last"}));
    ASSERT_TRUE(model.row(3).line);
    EXPECT_EQ(model.row(3).line->below, 0) << "no room is kept for a card";
    EXPECT_EQ(model.indexOf(2, 0).row(), 5);
    EXPECT_FALSE(model.indexOf(1, 0).isValid());
}

TEST_F(PageLists, TheProtectedPagesHeaderFollowsALanguageChange) {
    const auto model = makeModel();
    app::ProtectedView page(*model);
    EXPECT_EQ(page.header().titleLabel().text(), app::L10n::text(QStringLiteral("sidebar.protected")));
    const QString english = page.header().titleLabel().text();
    model->setLanguage(AppLanguage::tr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.header().titleLabel().text() != english; }, 2'000));
    EXPECT_EQ(page.header().titleLabel().text(), app::L10n::text(QStringLiteral("sidebar.protected")));
    EXPECT_EQ(page.header().subtitleLabel().text(),
              app::L10n::text(QStringLiteral("page.protected.subtitle")));
    model->setLanguage(AppLanguage::en);
}

TEST_F(PageLists, TheProtectedPagesEmptyListsReadAsEmptyStatesAndAReasonKeepsToTwoLines) {
    const auto empty = makeModel();
    {
        app::ProtectedView page(*empty);
        page.resize(900, 1200);
        page.show();
        settle();
        QStringList shown;
        for (const QLabel* label : page.findChildren<QLabel*>(QStringLiteral("emptyText"))) {
            shown << label->text();
            // Where the rows would be, apart from the card's footer note.
            EXPECT_EQ(label->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
            EXPECT_GT(label->font().pointSizeF(), app::textFont(app::TextStyle::caption).pointSizeF());
        }
        EXPECT_EQ(shown, (QStringList{app::L10n::text(QStringLiteral("protected.none")),
                                      app::L10n::text(QStringLiteral("protected.activeNone")),
                                      app::L10n::text(QStringLiteral("protected.busyNone"))}));
    }

    Finding busy = sampleFinding("busy");
    busy.protection = ProtectionState::inUse;
    busy.protectionReason = LocalizedText{
        "A node process started from this project holds files in the folder, and a second one "
        "watches it for changes, so the folder stays where it is until both have ended.",
        {}};
    const auto model = makeModel(std::vector{busy});
    app::ProtectedView page(*model);
    page.resize(500, 1200);
    page.show();
    settle();
    auto* reason = page.findChild<app::ElidedLabel*>(QStringLiteral("busyReason"));
    ASSERT_NE(reason, nullptr);
    const QFontMetrics metrics = reason->fontMetrics();
    EXPECT_EQ(reason->height(), metrics.height() + metrics.lineSpacing());
    EXPECT_TRUE(reason->shownText().endsWith(QStringLiteral("…")));
    EXPECT_EQ(reason->toolTip(), QString::fromStdString(busy.protectionReason->key));
    EXPECT_EQ(page.findChildren<QLabel*>(QStringLiteral("emptyText")).size(), 2);
}

// The texts of a plan, a report, the history and the protections come from file names, tool output and
// stored files. Each is cut to its kind's length before a row or a label lays it out, keeping its start.
TEST_F(PageLists, OutsizedTextsOfThePagesAreCutBeforeTheyAreLaidOut) {
    const std::string path = env.home + "/" + outsized("folder-");
    const QString name = QStringLiteral("title-");
    const QString line = QStringLiteral("reason-");
    const QString value = QStringLiteral("~/folder-");

    ItemResult result;
    result.item.id = Uuid::random();
    result.item.title = LocalizedText{outsized("title-"), {}};
    result.item.target = Target::forPath(path, std::nullopt);
    result.status = ItemStatus::failed;
    result.reason = LocalizedText{outsized("reason-"), {}};
    ItemResult withoutReason = result;
    withoutReason.item.id = Uuid::random();
    withoutReason.reason.reset();

    {
        CleanupPlan plan;
        plan.items = {result.item};
        app::PlanItemList list;
        list.itemsModel().setPlan(plan, {}, {env.home});
        const app::PlanItemTexts& row = list.itemsModel().item(list.model()->index(0, 0));
        EXPECT_TRUE(isCut(row.title, name, app::kNameCharacters));
        EXPECT_TRUE(isCut(row.location, value, app::kValueCharacters));
    }
    {
        const auto model = modelReviewing({"a"});
        auto reviewing = std::get<ExecutionReviewing>(model->execution());
        reviewing.rejections = {PlanRejection{outsized("gone-"), LocalizedText{outsized("reason-"), {}}}};
        app::PlanReviewView page(*model, reviewing);
        const auto& rows = page.list().itemsModel();
        const QString rejection = rows.row(rows.rowCount() - 2).line->text;
        const QStringList parts = rejection.split(QStringLiteral(" \u2014 "));
        ASSERT_EQ(parts.size(), 2) << rejection.left(40).toStdString();
        EXPECT_TRUE(isCut(parts[0], QStringLiteral("gone-"), app::kNameCharacters));
        EXPECT_TRUE(isCut(parts[1], line, app::kLineCharacters));
    }
    {
        ExecutionReport report;
        report.items = {result, withoutReason};
        app::ResultItemList list;
        list.itemsModel().setReport(report, {env.home});
        const app::ResultItemTexts& first = list.itemsModel().item(list.model()->index(0, 0));
        const app::ResultItemTexts& second = list.itemsModel().item(list.model()->index(1, 0));
        EXPECT_TRUE(isCut(first.title, name, app::kNameCharacters));
        EXPECT_TRUE(isCut(first.detail, line, app::kLineCharacters));
        EXPECT_TRUE(isCut(first.location, value, app::kValueCharacters));
        EXPECT_TRUE(isCut(second.detail, value, app::kValueCharacters));
    }
    {
        HistoryLog history;
        ExecutionReport report;
        report.planID = Uuid::random();
        report.finishedAt = env.now;
        report.items = {result};
        history.reports = {report};
        history.restored[result.id()] = path;
        app::HistoryListModel model;
        model.setHistory(history, env.home + "/.local/share");
        const app::HistoryItemRow& row = model.item(model.indexOf(0, 0));
        EXPECT_TRUE(isCut(row.title, name, app::kNameCharacters));
        EXPECT_TRUE(isCut(row.reason, line, app::kLineCharacters));
        EXPECT_TRUE(isCut(row.target, QString::fromStdString(env.home + "/folder-"), app::kValueCharacters));
        EXPECT_LE(static_cast<std::size_t>(row.restoredTo.size()), app::kLineCharacters);
        // The name a put-back is offered under when its place is taken: shortened to what a name may
        // hold, and its start kept.
        const app::PutBackName offered = app::putBackName(result);
        EXPECT_TRUE(offered.shortened);
        EXPECT_LE(app::utf8Bytes(offered.name), app::kMaxNameBytes);
        EXPECT_TRUE(offered.name.startsWith(QStringLiteral("folder-")))
            << offered.name.left(20).toStdString();
        EXPECT_TRUE(offered.name.endsWith(QStringLiteral(" (restored)")));
    }
    {
        Finding busy = sampleFinding("busy");
        busy.title = LocalizedText{outsized("title-"), {}};
        busy.protection = ProtectionState::inUse;
        busy.protectionReason = LocalizedText{outsized("reason-"), {}};
        AppSettings settings = configuredSettings();
        settings.protectedEntries = {ProtectedEntry{ProtectedEntry::Kind::target, "path:" + path}};
        settings.activeProjects = {path};
        const auto model = makeModel(std::vector{busy}, settings);
        app::ProtectedView page(*model);
        page.resize(500, 1200);
        page.show();
        settle();
        QStringList shown;
        for (const auto* label : page.findChildren<app::ElidedLabel*>()) {
            shown << label->text();
            EXPECT_LE(static_cast<std::size_t>(label->toolTip().size()), app::kLineCharacters);
        }
        for (const QString& start : {name, line, value, value}) {
            const auto found = std::find_if(shown.begin(), shown.end(), [&](const QString& text) {
                return isCut(text, start,
                             start == name   ? app::kNameCharacters
                             : start == line ? app::kLineCharacters
                                             : app::kValueCharacters);
            });
            ASSERT_NE(found, shown.end()) << start.toStdString();
            shown.erase(found);
        }
    }
}

}  // namespace
}  // namespace tovra::test
