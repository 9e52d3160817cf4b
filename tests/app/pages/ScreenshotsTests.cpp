// Screenshots of the cleanup sheet's pages, the history and the protected page, full and empty, and with
// names holding line breaks and bidirectional controls (build/screenshots/pages/): English and Turkish,
// light and dark.

#include <QCheckBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <unistd.h>

#include "TovraCore/execution/HistoryLog.hpp"
#include "TovraCore/execution/RunJournal.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/TrashDirectory.hpp"
#include "app/model/L10n.hpp"
#include "app/pages/ExecutionSheet.hpp"
#include "app/pages/HistoryList.hpp"
#include "app/pages/HistoryView.hpp"
#include "app/pages/PlanReviewView.hpp"
#include "app/pages/ProtectedView.hpp"
#include "app/pages/PutBackDialog.hpp"
#include "app/pages/PutBackName.hpp"
#include "tests/app/pages/support/PagesFixture.hpp"

namespace tovra::test {
namespace {

using namespace std::chrono_literals;

const QString kArea = QStringLiteral("pages");

PlanItem planItem(const std::string& finding, FindingCategory category, const std::string& title,
                  Target target, OperationKind operation, std::optional<std::int64_t> bytes) {
    PlanItem item;
    item.id = Uuid::random();
    item.findingID = finding;
    item.category = category;
    item.title = LocalizedText{title, {}};
    item.technicalName = "build-cache";
    item.target = std::move(target);
    item.operation = operation;
    item.estimatedBytes = bytes;
    return item;
}

class ScreenshotsOfThePages : public PagesFixture {
protected:
    /// The home is reached through a link, and some items are named by their real paths, as a scan
    /// of such a home names them, or by "/data/home/u", where a mount shows the home too, as a scan of
    /// "/data" names them: every path still shows from "~".
    const std::string real = env.linkHome();
    const std::string mounted = "/data/home/u";

    ScreenshotsOfThePages() {
        // As the mounts answer: the home's real path first, whichever form of it is asked.
        env.pathsShowing = [this](const std::string& path) {
            return path == real || path == env.home ? std::vector<std::string>{real, mounted}
                                                    : std::vector{path};
        };
    }

    std::unique_ptr<app::AppModel> modelFor(const Look& look,
                                            std::optional<std::vector<Finding>> findings = {},
                                            std::optional<AppSettings> base = {}) {
        applyLook(look);
        AppSettings settings = base.value_or(configuredSettings());
        settings.language = look.language;
        return makeModel(std::move(findings), settings);
    }

    void shoot(QWidget& widget, const QString& name, const Look& look, QSize size) {
        widget.resize(size);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        settle();
        settle();
        EXPECT_TRUE(saveScreenshot(widget, kArea, name, look)) << name.toStdString();
    }

    [[nodiscard]] CleanupPlan plan() const {
        CleanupPlan plan;
        plan.id = Uuid::random();
        plan.createdAt = env.now - 20s;
        plan.expiresAt = plan.createdAt + CleanupPlan::lifetime;
        plan.previewIsExact = false;
        plan.items = {
            planItem("n1", FindingCategory::nodeModules, "node_modules · web-shop",
                     Target::forPath(mounted + "/code/web-shop/node_modules", std::nullopt),
                     OperationKind::moveToTrash, 1'840'000'000),
            planItem("yarn", FindingCategory::packageCache, "Yarn cache",
                     Target::forPath(real + "/.cache/yarn", std::nullopt), OperationKind::moveToTrash,
                     2'100'000'000),
            planItem("img", FindingCategory::dockerImage, "postgres:15 (unused image)",
                     Target::forDockerImage("sha256:4f1c2a9e7b"), OperationKind::dockerImageRemove,
                     412'000'000),
            planItem("bc", FindingCategory::dockerBuildCache, "Docker build cache",
                     Target::forDockerBuildCache(), OperationKind::dockerBuildCachePrune, std::nullopt),
        };
        plan.items[1].manualOverride = true;
        return plan;
    }

    /// The home Trash's "files" folder, holding `item` (a node_modules folder) as the mover leaves it,
    /// with the info file naming its place. The mover records the Trash by its real path.
    [[nodiscard]] std::string trashHolding(const PlanItem& item) const {
        const std::string trash = real + "/.local/share/Trash/files";
        makeDirs(trash);
        writeFile(trash + "/node_modules", "x");
        writeFile(real + "/.local/share/Trash/info/node_modules.trashinfo",
                  "[Trash Info]\nPath=" + encodeTrashInfoPath(*item.target.path) +
                      "\nDeletionDate=2026-12-14T07:30:00\n");
        return trash;
    }

    /// The run of the first `count` items of `plan`: each moved to the Trash but the one at `failed`,
    /// refused for `reason`; the free space read before and after.
    [[nodiscard]] ExecutionReport finishedRun(const CleanupPlan& plan, std::size_t count, std::size_t failed,
                                              const LocalizedText& reason, std::int64_t freeAfter) const {
        ExecutionReport report;
        report.planID = Uuid::random();
        report.finishedAt = env.now;
        for (std::size_t n = 0; n < count; ++n) {
            ItemResult result;
            result.item = plan.items[n];
            result.status = n == failed ? ItemStatus::failed : ItemStatus::succeeded;
            result.bytesMovedToTrash = n == failed ? std::nullopt : result.item.estimatedBytes;
            if (n == failed) {
                result.reason = reason;
            }
            report.items.push_back(result);
        }
        report.diskBefore = diskReading(500'000'000'000, 100'000'000'000);
        report.diskAfter = diskReading(500'000'000'000, freeAfter);
        return report;
    }

    /// Shows `report` as the sheet's result, scrolled to its last items.
    void shootResult(app::AppModel& model, app::ExecutionSheet& sheet, const ExecutionReport& report,
                     const QString& name, const Look& look) {
        model.setExecution(app::ExecutionFinished{report});
        auto* scroll = sheet.currentWidget()->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        shoot(sheet, name, look, app::ExecutionSheet::kStartSize);
    }

    /// Lays the first item of `plan` into the Trash as a folder "node_modules" with its record; returns
    /// where it lies.
    std::string trashFirstItem(const CleanupPlan& plan) {
        const std::string trashed = real + "/.local/share/Trash/files/node_modules";
        makeDirs(trashed);
        writeFile(real + "/.local/share/Trash/info/node_modules.trashinfo",
                  "[Trash Info]\nPath=" + encodeTrashInfoPath(*plan.items[0].target.path) +
                      "\nDeletionDate=2026-12-14T07:30:00\n");
        return trashed;
    }

    /// The history page over one run of the first `count` items of `plan`, two hours ago, all moved; the
    /// first lies in the Trash (`trashFirstItem`). `shape` completes each item's result and the history.
    void shootHistory(const CleanupPlan& plan, std::size_t count, const QString& name,
                      const std::function<void(std::size_t, ItemResult&, HistoryLog&)>& shape) {
        const std::string trashed = trashFirstItem(plan);
        HistoryLog history;
        ExecutionReport report;
        report.planID = Uuid::random();
        report.finishedAt = env.now - 2h;
        for (std::size_t n = 0; n < count; ++n) {
            ItemResult result;
            result.item = plan.items[n];
            result.status = ItemStatus::succeeded;
            result.trashedPath = n == 0 ? std::optional(trashed) : std::nullopt;
            shape(n, result, history);
            report.items.push_back(result);
        }
        history.reports.push_back(report);
        store(std::string(HistoryLog::fileName), history);
        for (const Look& look : allLooks()) {
            const auto model = modelFor(look);
            app::HistoryView page(*model, {fileViewer, chooser, sink});
            shoot(page, name, look, {900, 560});
        }
    }
};

TEST_F(ScreenshotsOfThePages, TheCleanupSheet) {
    for (const Look& look : allLooks()) {
        const auto model = modelFor(look);
        model->setExecution(app::ExecutionReviewing{
            plan(), {PlanRejection{"gone-finding", LocalizedText{"The item changed since the scan.", {}}}}});
        app::ExecutionSheet sheet(*model, fileViewer);
        auto* review = qobject_cast<app::PlanReviewView*>(sheet.currentWidget());
        ASSERT_NE(review, nullptr);
        review->acknowledgement().setChecked(true);
        shoot(sheet, QStringLiteral("review"), look, app::ExecutionSheet::kStartSize);
        // Confirmed, but the run's record could not be written.
        model->setExecution(app::ExecutionReviewing{plan(), {}, true});
        shoot(sheet, QStringLiteral("review-unrecorded"), look, app::ExecutionSheet::kStartSize);
        // Confirmed, but no thread could be made for the run.
        model->setExecution(app::ExecutionReviewing{plan(), {}, false, true});
        shoot(sheet, QStringLiteral("review-no-thread"), look, app::ExecutionSheet::kStartSize);
    }
    for (const Look& look : allLooks()) {
        const auto model = modelFor(look);
        model->setExecution(app::ExecutionRunning{plan(), 2});
        app::ExecutionSheet sheet(*model, fileViewer);
        shoot(sheet, QStringLiteral("running"), look, app::ExecutionSheet::kStartSize);

        ExecutionReport report;
        report.planID = Uuid::random();
        report.finishedAt = env.now;
        const auto statuses = {ItemStatus::succeeded, ItemStatus::succeeded, ItemStatus::skipped,
                               ItemStatus::failed};
        auto items = plan().items;
        std::size_t n = 0;
        for (const auto status : statuses) {
            ItemResult result;
            result.item = items[n++];
            result.status = status;
            if (status == ItemStatus::succeeded && result.item.operation == OperationKind::moveToTrash) {
                result.bytesMovedToTrash = result.item.estimatedBytes;
            }
            if (status == ItemStatus::succeeded && result.item.operation != OperationKind::moveToTrash) {
                result.toolReportedBytes = 400'000'000;
            }
            if (status == ItemStatus::skipped) {
                result.reason = LocalizedText{
                    "A container now uses this image, so it was left in place. Stop "
                    "the container and build a new plan to remove the image.",
                    {}};
            }
            if (status == ItemStatus::failed) {
                result.reason = LocalizedText{"Docker did not answer.", {}};
            }
            report.items.push_back(result);
        }
        report.diskBefore = diskReading(500'000'000'000, 100'000'000'000);
        report.diskAfter = diskReading(500'000'000'000, 99'000'000'000);
        model->setExecution(app::ExecutionFinished{report});
        shoot(sheet, QStringLiteral("result"), look, app::ExecutionSheet::kStartSize);
        // The items, at the end of the page.
        auto* scroll = sheet.currentWidget()->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        shoot(sheet, QStringLiteral("result-items"), look, app::ExecutionSheet::kStartSize);
    }
    applyLook({});
}

TEST_F(ScreenshotsOfThePages, TheHistory) {
    const auto items = plan().items;
    const std::string trash = trashHolding(items[0]);
    ASSERT_EQ(::symlink("/nowhere", (trash + "/dangling-link").c_str()), 0);
    HistoryLog history;
    ExecutionReport report;
    report.planID = Uuid::random();
    report.finishedAt = env.now - 2h;
    const auto add = [&](PlanItem item, ItemStatus status, std::optional<std::string> trashed) {
        ItemResult result;
        result.item = std::move(item);
        result.status = status;
        result.trashedPath = std::move(trashed);
        report.items.push_back(result);
        return result.id();
    };
    add(items[0], ItemStatus::succeeded, trash + "/node_modules");
    add(items[1], ItemStatus::succeeded, trash + "/yarn");
    const auto restored =
        add(planItem("link", FindingCategory::appCache, "Dangling link",
                     Target::forPath(env.home + "/work/link", std::nullopt), OperationKind::moveToTrash, 10),
            ItemStatus::succeeded, trash + "/dangling-link");
    add(items[2], ItemStatus::succeeded, std::nullopt);
    add(items[3], ItemStatus::skipped, std::nullopt);
    report.items.back().reason = LocalizedText{"Docker did not answer in time.", {}};
    history.reports.push_back(report);
    history.restored[restored] = env.home + "/work/link";
    ExecutionReport older;
    older.planID = Uuid::random();
    older.finishedAt = env.now - 26h;
    history.reports.push_back(older);
    store(std::string(HistoryLog::fileName), history);
    for (const Look& look : allLooks()) {
        const auto model = modelFor(look);
        app::HistoryView page(*model, {fileViewer, chooser, sink});
        shoot(page, QStringLiteral("history"), look, {900, 700});
        // A row whose Trash is being checked (on a share, or while it is put back).
        page.list().historyModel().markChecking(0, 0);
        shoot(page, QStringLiteral("history-checking"), look, {900, 700});
    }
    // A run's journal whose report cannot be saved: the history and the result say so.
    writeFile(env.dataFolder + "/" + std::string(RunJournal::fileName),
              run_journal::text(RunJournal{Uuid::random(), env.now - 1h, {}, {}, {}, {}}).value());
    env.counts->failSavesOf(std::string(HistoryLog::fileName));
    for (const Look& look : allLooks()) {
        const auto model = modelFor(look);
        ASSERT_FALSE(model->isHistorySaved());
        app::HistoryView page(*model, {fileViewer, chooser, sink});
        shoot(page, QStringLiteral("history-unsaved"), look, {900, 700});
        model->setExecution(app::ExecutionFinished{history.reports.front()});
        app::ExecutionSheet sheet(*model, fileViewer);
        shoot(sheet, QStringLiteral("result-unsaved"), look, app::ExecutionSheet::kStartSize);
    }
    applyLook({});
}

// A run cut short whose moves could not all be told at the start: a move whose Trash did not answer
// is not yet known, and, found in the Trash since, offers to be shown and put back; the item a run
// still held may be at is not yet known, with nothing to offer; the rest are as ever.
TEST_F(ScreenshotsOfThePages, MovesNotYetKnown) {
    const auto items = plan().items;
    const std::string trash = trashHolding(items[0]);
    HistoryLog history;
    ExecutionReport report;
    report.planID = Uuid::random();
    report.finishedAt = env.now - 1h;
    const auto add = [&](PlanItem item, ItemStatus status, std::optional<std::string> trashed,
                         std::optional<LocalizedText> reason) {
        ItemResult result;
        result.item = std::move(item);
        result.status = status;
        result.trashedPath = std::move(trashed);
        result.reason = std::move(reason);
        report.items.push_back(result);
    };
    add(items[0], ItemStatus::notYetKnown, trash + "/node_modules",
        LocalizedText{"exec.notYetKnown.trashDidNotAnswer", {trash + "/node_modules", "/mnt/nas"}});
    add(items[1], ItemStatus::notYetKnown, std::nullopt, LocalizedText{"exec.notYetKnown.runHeld", {}});
    add(planItem("m2", FindingCategory::nodeModules, "node_modules · blog",
                 Target::forPath(env.home + "/code/blog/node_modules", std::nullopt),
                 OperationKind::moveToTrash, 900'000'000),
        ItemStatus::cancelled, std::nullopt, LocalizedText{"exec.cancelled", {}});
    history.reports.push_back(report);
    store(std::string(HistoryLog::fileName), history);
    for (const Look& look : allLooks()) {
        const auto model = modelFor(look);
        app::HistoryView page(*model, {fileViewer, chooser, sink});
        shoot(page, QStringLiteral("history-not-yet-known"), look, {900, 520});
    }
    applyLook({});
}

/// A run stopped while its move is held: left behind, as on a share that stopped answering.
class ScreenshotsBesideAStoppedRun : public PagesFixture {};

// Preview cleanup while a stopped run is left behind, its move held on the local disk: the review says
// it waits for a disk (no disk that may not answer is in its way to name) and that a restart records
// it, and Clean up is held back. The review naming a share is shot beside a run held on one.
TEST_F(ScreenshotsBesideAStoppedRun, TheReviewSaysWhyItWaits) {
    hold = true;
    const auto model = modelReviewing({"a"});
    model->execute(std::get<app::ExecutionReviewing>(model->execution()).plan);
    ASSERT_TRUE(QTest::qWaitFor([&] { return entered.try_wait(); }, 10'000)) << "the move did not start";
    model->closeExecution();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->runLeftBehind().has_value(); }, 10'000));
    model->buildPlan();
    for (const Look& look : allLooks()) {
        applyLook(look);
        model->setLanguage(look.language);
        app::ExecutionSheet sheet(*model, fileViewer);
        ASSERT_NE(qobject_cast<app::PlanReviewView*>(sheet.currentWidget()), nullptr);
        sheet.resize(app::ExecutionSheet::kStartSize);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        settle();
        EXPECT_TRUE(
            saveScreenshot(sheet, kArea, QStringLiteral("review-waits-for-stopped-run-no-disk"), look));
    }
    released.count_down();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isExecuting(); }, 10'000));
    applyLook({});
}

// Folders named with a line break and a tab, where the user checks what moves and what moved: each name
// and place stays on its line. A title of one long word wraps inside it and ends in "…".
TEST_F(ScreenshotsOfThePages, NamesWithALineBreak) {
    const std::string project = env.home + "/code/web\nshop\tcopy";
    const std::string modules = project + "/node_modules";
    makeDirs(modules);
    const std::string title = "node_modules \u00B7 web\nshop\tcopy";
    CleanupPlan plan = this->plan();
    plan.items[0] =
        planItem("n1", FindingCategory::nodeModules, title, Target::forPath(modules, FS::identity(modules)),
                 OperationKind::moveToTrash, 1'840'000'000);
    for (const Look& look : allLooks()) {
        const auto model = modelFor(look);
        model->setExecution(app::ExecutionReviewing{
            plan,
            {PlanRejection{"web\nshop\tcopy", LocalizedText{"The item changed\nsince the scan.", {}}}}});
        app::ExecutionSheet sheet(*model, fileViewer);
        qobject_cast<app::PlanReviewView*>(sheet.currentWidget())->acknowledgement().setChecked(true);
        shoot(sheet, QStringLiteral("review-line-break"), look, app::ExecutionSheet::kStartSize);
    }

    // The project's modules lie in the Trash; a file of it was put back into the folder.
    const std::string trash = real + "/.local/share/Trash/files";
    makeDirs(trash + "/node_modules");
    writeFile(real + "/.local/share/Trash/info/node_modules.trashinfo",
              "[Trash Info]\nPath=" + encodeTrashInfoPath(modules) + "\nDeletionDate=2026-12-14T07:30:00\n");
    HistoryLog history;
    ExecutionReport report;
    report.planID = Uuid::random();
    report.finishedAt = env.now - 2h;
    const auto add = [&](PlanItem item, std::optional<std::string> trashed) {
        ItemResult result;
        result.item = std::move(item);
        result.status = ItemStatus::succeeded;
        result.trashedPath = std::move(trashed);
        report.items.push_back(result);
        return result.id();
    };
    add(plan.items[0], trash + "/node_modules");
    const auto restored = add(planItem("log", FindingCategory::largeFile, "build\nlog.txt",
                                       Target::forPath(project + "/build\nlog.txt", std::nullopt),
                                       OperationKind::moveToTrash, 4'000'000),
                              trash + "/build-log.txt");
    add(planItem("take", FindingCategory::largeFile,
                 "Recording \u00B7 " + std::string(30, 'x') + std::string(300, 'w') + ".mov",
                 Target::forPath(env.home + "/Videos/take.mov", std::nullopt), OperationKind::moveToTrash,
                 3'000'000'000),
        std::nullopt);
    history.reports.push_back(report);
    history.restored[restored] = project + "/build\nlog.txt";
    store(std::string(HistoryLog::fileName), history);
    for (const Look& look : allLooks()) {
        const auto model = modelFor(look);
        app::HistoryView page(*model, {fileViewer, chooser, sink});
        shoot(page, QStringLiteral("history-line-break"), look, {900, 700});
    }
    applyLook({});
}

// Real files and folders named with a right-to-left override ("thesis-final" + U+202E + "vkm.docx", a
// project "keep" behind one) and a Hebrew project, where the user checks what moves, what moved and what
// is protected: each override shows as U+FFFD, every path reads in its order, and the Hebrew name reads
// right to left in its place.
TEST_F(ScreenshotsOfThePages, NamesWithBidirectionalControls) {
    const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD";
    const std::string document = "thesis-final\u202Evkm.docx";
    const std::string file = env.home + "/Documents/" + document;
    const std::string reversed = env.home + "/projects/\u202Ekeep";
    const std::string rightToLeft = env.home + "/projects/" + hebrew;
    writeFile(file, "x");
    makeDirs(reversed + "/node_modules");
    makeDirs(rightToLeft + "/node_modules");
    CleanupPlan plan = this->plan();
    plan.items[0] =
        planItem("keep", FindingCategory::nodeModules, "node_modules \u00B7 \u202Ekeep",
                 Target::forPath(reversed + "/node_modules", FS::identity(reversed + "/node_modules")),
                 OperationKind::moveToTrash, 1'840'000'000);
    plan.items[1] =
        planItem("doc", FindingCategory::largeFile, document, Target::forPath(file, FS::identity(file)),
                 OperationKind::moveToTrash, 24'000'000);
    plan.items.insert(
        plan.items.begin() + 2,
        planItem("hebrew", FindingCategory::nodeModules, "node_modules \u00B7 " + hebrew,
                 Target::forPath(rightToLeft + "/node_modules", FS::identity(rightToLeft + "/node_modules")),
                 OperationKind::moveToTrash, 900'000'000));
    for (const Look& look : allLooks()) {
        const auto model = modelFor(look);
        model->setExecution(app::ExecutionReviewing{
            plan, {PlanRejection{document, LocalizedText{"The item changed since the scan.", {}}}}});
        app::ExecutionSheet sheet(*model, fileViewer);
        qobject_cast<app::PlanReviewView*>(sheet.currentWidget())->acknowledgement().setChecked(true);
        shoot(sheet, QStringLiteral("review-bidirectional-names"), look, app::ExecutionSheet::kStartSize);

        shootResult(
            *model, sheet,
            finishedRun(plan, 3, 1, LocalizedText{"policy.denied.protectedSubtree", {file}}, 97'300'000'000),
            QStringLiteral("result-bidirectional-names"), look);
    }

    // The project's modules lie in the Trash; the document was put back.
    shootHistory(plan, 3, QStringLiteral("history-bidirectional-names"),
                 [&](std::size_t n, ItemResult& result, HistoryLog& history) {
                     if (n == 1) {
                         history.restored[result.id()] = file;
                     }
                 });

    std::vector<Finding> findings;
    for (const auto& [id, title] :
         {std::pair{"keep", "node_modules \u00B7 \u202Ekeep"}, std::pair{"document", document.c_str()}}) {
        Finding finding = sampleFinding(id, FindingCategory::nodeModules);
        finding.protection = ProtectionState::inUse;
        finding.title = LocalizedText{title, {}};
        finding.protectionReason = LocalizedText{"usage.inUse", {"\u202Eedoc"}};
        findings.push_back(finding);
    }
    AppSettings settings = configuredSettings();
    settings.protectedEntries = {
        {ProtectedEntry::Kind::target, "path:" + reversed + "/node_modules", env.now},
        {ProtectedEntry::Kind::target, "path:" + file, env.now},
    };
    settings.activeProjects = {reversed, rightToLeft};
    for (const Look& look : allLooks()) {
        const auto model = modelFor(look, findings, settings);
        app::ProtectedView page(*model);
        shoot(page, QStringLiteral("protected-bidirectional-names"), look, {1000, 900});
    }
    applyLook({});
}

// Folders and files named in Hebrew where the user checks what moves, what moved and what can be put
// back: "projects/HEBREW/2024" and the real, different "projects/2024/HEBREW", files "HEBREW.2024" and
// "2024.HEBREW" and a folder "HEBREW 2" each read in their order, in the items' names as in their paths,
// the Hebrew right to left in its place; a refusal names the file's path the same way.
TEST_F(ScreenshotsOfThePages, RightToLeftPaths) {
    const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD";
    const std::string backup = "\u05D2\u05D9\u05D1\u05D5\u05D9 2";
    const std::vector<std::pair<std::string, std::string>> paths{
        {"first", env.home + "/projects/" + hebrew + "/2024/node_modules"},
        {"second", env.home + "/projects/2024/" + hebrew + "/node_modules"},
        {"file", env.home + "/Downloads/" + hebrew + ".2024"},
        {"backup", env.home + "/" + backup + "/node_modules"},
        {"other file", env.home + "/Downloads/2024." + hebrew},
    };
    // Each titled as a scan titles it: a project's modules by the project's folder, a file by its name.
    const std::vector<LocalizedText> titles{{"rule.node.modules.title", {"2024"}},
                                            {"rule.node.modules.title", {hebrew}},
                                            {hebrew + ".2024", {}},
                                            {"rule.node.modules.title", {backup}},
                                            {"2024." + hebrew, {}}};
    CleanupPlan plan = this->plan();
    plan.items.clear();
    for (std::size_t n = 0; n < paths.size(); ++n) {
        const auto& [id, path] = paths[n];
        makeDirs(path);
        plan.items.push_back(planItem(id, FindingCategory::nodeModules, "node_modules",
                                      Target::forPath(path, FS::identity(path)), OperationKind::moveToTrash,
                                      1'000'000'000));
        plan.items.back().title = titles[n];
        if (titles[n].args.empty()) {
            plan.items.back().category = FindingCategory::largeFile;
        }
    }
    for (const Look& look : allLooks()) {
        const auto model = modelFor(look);
        model->setExecution(app::ExecutionReviewing{
            plan,
            {PlanRejection{"gone", LocalizedText{"policy.denied.protectedSubtree", {paths[2].second}}}}});
        app::ExecutionSheet sheet(*model, fileViewer);
        shoot(sheet, QStringLiteral("review-right-to-left-paths"), look, app::ExecutionSheet::kStartSize);

        shootResult(
            *model, sheet,
            finishedRun(plan, plan.items.size(), 2,
                        LocalizedText{"policy.denied.protectedSubtree", {paths[2].second}}, 103'000'000'000),
            QStringLiteral("result-right-to-left-paths"), look);
    }

    // The first folder lies in the Trash, the file was put back beside a folder named in Hebrew, and
    // the last was refused for a reason that names its path.
    shootHistory(plan, plan.items.size(), QStringLiteral("history-right-to-left-paths"),
                 [&](std::size_t n, ItemResult& result, HistoryLog& history) {
                     if (n == 2) {
                         history.restored[result.id()] = env.home + "/" + backup + "/" + hebrew + ".2024";
                     }
                     if (n == 3) {
                         result.status = ItemStatus::skipped;
                         result.reason = LocalizedText{"policy.denied.protectedSubtree", {paths[3].second}};
                     }
                 });
    applyLook({});
}

TEST_F(ScreenshotsOfThePages, TheProtectedPage) {
    std::vector<Finding> findings;
    // Among them a file named in Hebrew with a year after its name.
    for (const auto& [id, state, title] :
         {std::tuple{"busy", ProtectionState::inUse, std::string("node_modules · api-server")},
          std::tuple{"unclear", ProtectionState::usageUncertain, std::string("Gradle caches")},
          std::tuple{"denied", ProtectionState::permissionDenied, std::string("Simulator data")},
          std::tuple{"hebrew", ProtectionState::usageUncertain,
                     std::string("\u05E9\u05DC\u05D5\u05DD.2024")}}) {
        Finding finding = sampleFinding(id, FindingCategory::packageCache);
        finding.protection = state;
        finding.title = LocalizedText{title, {}};
        if (state == ProtectionState::inUse) {
            finding.protectionReason = LocalizedText{
                "A node process started from this project is running, and a second one watches "
                "the folder for changes; the folder stays where it is until both have ended.",
                {}};
        }
        findings.push_back(finding);
    }
    AppSettings settings = configuredSettings();
    settings.protectedEntries = {
        {ProtectedEntry::Kind::target, "path:" + env.home + "/code/shop/node_modules", env.now},
        {ProtectedEntry::Kind::project, real + "/code/shop", env.now},
        {ProtectedEntry::Kind::category, "xcodeDerivedData", env.now},
        {ProtectedEntry::Kind::target, "path:" + mounted + "/.docker/buildx", env.now},
    };
    settings.activeProjects = {real + "/code/api-server", env.home + "/code/web-shop", mounted + "/code/docs"};
    for (const Look& look : allLooks()) {
        const auto model = modelFor(look, findings, settings);
        app::ProtectedView page(*model);
        shoot(page, QStringLiteral("protected"), look, {1000, 900});
    }
    // Nothing protected, no active project, no session: every list shows its empty state.
    std::filesystem::remove(env.dataFolder + "/" + app::AppStores::kSessionFileName);
    for (const Look& look : allLooks()) {
        AppSettings none = configuredSettings();
        const auto model = modelFor(look, std::nullopt, none);
        app::ProtectedView page(*model);
        shoot(page, QStringLiteral("protected-empty"), look, {1000, 900});
    }
    applyLook({});
}

// The put back dialog when an item's former place is taken: a name with quotes as it is offered, a name of
// 255 bytes shortened to fit (the note says so), a name whose right-to-left override was left out (the
// note says so), and names that cannot be written, one with a right-to-left isolate (the note says why).
TEST_F(ScreenshotsOfThePages, ThePutBackDialog) {
    const std::string folder = env.home + "/Documents/reports";
    const app::PutBackName quoted{QStringLiteral("report \"final\" v2.docx (restored)"), false};
    const app::PutBackName shortened{QString(239, u'r') + QStringLiteral(".docx (restored)"), true};
    ItemResult overridden;
    overridden.item.target = Target::forPath(folder + "/thesis-final\u202Evkm.docx", std::nullopt);
    const app::PutBackName leftOut = app::putBackName(overridden);
    const auto noFolder = [](QWidget&, const QString&, std::function<void(const QString&)>) {};
    for (const Look& look : allLooks()) {
        const auto model = modelFor(look);
        const QString message = app::L10n::text(QStringLiteral("history.chooseDestination"));
        {
            app::PutBackDialog dialog(message, quoted, folder, noFolder);
            shoot(dialog, QStringLiteral("put-back"), look, {560, dialog.sizeHint().height()});
        }
        {
            app::PutBackDialog dialog(message, shortened, folder, noFolder);
            dialog.nameField().setCursorPosition(0);
            shoot(dialog, QStringLiteral("put-back-shortened"), look, {560, dialog.sizeHint().height()});
        }
        {
            app::PutBackDialog dialog(message, quoted, folder, noFolder);
            dialog.nameField().setText(QStringLiteral("drafts/report.docx"));
            shoot(dialog, QStringLiteral("put-back-refused"), look, {560, dialog.sizeHint().height()});
        }
        {
            app::PutBackDialog dialog(message, leftOut, folder, noFolder);
            ASSERT_FALSE(dialog.note().isHidden());
            shoot(dialog, QStringLiteral("put-back-direction-left-out"), look, {560, dialog.sizeHint().height()});
        }
        {
            app::PutBackDialog dialog(message, quoted, folder, noFolder);
            dialog.nameField().setText(QStringLiteral("sp\u2067oof.iso (restored)"));
            ASSERT_FALSE(dialog.putBackButton().isEnabled());
            shoot(dialog, QStringLiteral("put-back-refused-direction"), look, {560, dialog.sizeHint().height()});
        }
    }
    applyLook({});
}

}  // namespace
}  // namespace tovra::test
