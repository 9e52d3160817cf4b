#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <filesystem>
#include <future>
#include <latch>
#include <thread>
#include <utility>

#include "TovraCore/adapters/AppScan.hpp"
#include "TovraCore/adapters/DefaultAdapters.hpp"
#include "TovraCore/execution/RestoreClaims.hpp"
#include "TovraCore/execution/RunJournalFile.hpp"
#include "TovraCore/execution/SystemTrasher.hpp"
#include "TovraCore/model/JSONFileStore.hpp"
#include "TovraCore/platform/EntryStatus.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "app/model/support/ModelFixture.hpp"
#include "support/ExecutorFixture.hpp"
#include "support/FileFixtures.hpp"
#include "support/OwnDevice.hpp"
#include "support/Shares.hpp"

namespace tovra::test {
namespace {

using app::AppModel;
using app::ExecutionFinished;
using app::ExecutionNone;
using app::ExecutionReviewing;
using app::ExecutionRunning;
using app::RestoreResult;

constexpr int kWaitMs = 10'000;

/// Moves items to the home's real Trash, but holds the `holdAt`-th move (from 1) until released.
class HeldTrasher {
public:
    HeldTrasher(std::shared_ptr<Trashing> trasher, int holdAt)
        : scripted(std::make_shared<ScriptedTrasher>(
              [this, trasher, holdAt](const std::string& path, const FileIdentity& expected,
                                      const FolderIdentities& protectedFolders,
                                      const BeforeTrashRename& beforeRename) {
                  if (++moves_ == holdAt) {
                      entered.count_down();
                      released.wait();
                  }
                  return trasher->trash(path, expected, protectedFolders, beforeRename);
              })) {}

    std::latch entered{1};
    std::latch released{1};
    std::shared_ptr<ScriptedTrasher> scripted;

private:
    int moves_ = 0;
};

/// A run's safety policy whose build holds until released, as one that reads a share which does not
/// answer. It gives up after the tests' wait, so that a build on the test's own thread fails the test
/// instead of hanging it.
class HeldPolicy {
public:
    [[nodiscard]] std::function<SafetyPolicy(std::string_view home, std::shared_ptr<FileSystemAnswers> answers)> maker() {
        return [this](std::string_view home, std::shared_ptr<FileSystemAnswers> answers) {
            entered.count_down();
            (void)released_.wait_for(std::chrono::milliseconds(kWaitMs));
            built = true;
            return SafetyPolicy::forEnvironment(home, *answers);
        };
    }
    void release() { release_.set_value(); }

    std::latch entered{1};
    std::atomic<bool> built = false;

private:
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
};

/// A session of real files in "home/work" under the test rules, every finding selected.
class CleanupTest : public ModelFixture {
protected:
    CleanupTest() {
        makeDirs(work);
        env.rules = testRuleBook();
    }

    [[nodiscard]] Finding fileFinding(const std::string& name) const {
        const std::string path = work + "/" + name;
        writeFile(path, "cache of " + name);
        Finding finding = sampleFinding(std::string(rule_id::cache) + ":" + path, FindingCategory::appCache);
        finding.ruleID = rule_id::cache;
        finding.targets = {Target::forPath(path, FS::identity(path))};
        finding.size.estimatedReclaimableBytes = 1'000;
        return finding;
    }

    /// A model whose stored session holds one finding per name, all of them selected.
    [[nodiscard]] std::unique_ptr<AppModel> modelWithFiles(const std::vector<std::string>& names) {
        std::vector<Finding> findings;
        for (const std::string& name : names) {
            findings.push_back(fileFinding(name));
        }
        ScanSession session = sampleSession(std::move(findings), env.rules.version);
        session.roots = {work};
        store(app::AppStores::kSettingsFileName, configuredSettings());
        store(app::AppStores::kSessionFileName, session);
        auto model = makeModel();
        model->setSelection(model->visibleFindings(), true);
        return model;
    }

    [[nodiscard]] static CleanupPlan reviewedPlan(AppModel& model) {
        model.buildPlan();
        const auto* reviewing = std::get_if<ExecutionReviewing>(&model.execution());
        return reviewing ? reviewing->plan : CleanupPlan{};
    }

    /// Waits for the run's report; an empty report when none came.
    [[nodiscard]] static ExecutionReport awaitReport(AppModel& model) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return std::holds_alternative<ExecutionFinished>(model.execution()); }, kWaitMs))
            << "the run did not finish";
        const auto* finished = std::get_if<ExecutionFinished>(&model.execution());
        return finished ? finished->report : ExecutionReport{};
    }

    [[nodiscard]] HistoryLog historyOnDisk() const {
        return JSONFileStore<HistoryLog>(env.dataFolder + "/history.json").load().value_or(HistoryLog{});
    }

    [[nodiscard]] static std::vector<ItemStatus> statuses(const ExecutionReport& report) {
        std::vector<ItemStatus> found;
        for (const ItemResult& result : report.items) {
            found.push_back(result.status);
        }
        return found;
    }

    [[nodiscard]] static std::set<std::string> sessionIDs(const AppModel& model) {
        std::set<std::string> ids;
        for (const Finding& finding : model.session()->findings) {
            ids.insert(finding.id);
        }
        return ids;
    }

    /// Runs every finding's plan in another process, killed with SIGKILL where it holds at the
    /// `holdAt`-th move (see the test main's "--run-until-held"); true when it was killed there.
    [[nodiscard]] bool killRunAt(int holdAt, const char* where) const {
        QProcess child;
        child.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--run-until-held"), QString::fromStdString(env.home),
             QString::fromStdString(env.dataFolder), QString::number(holdAt), QString::fromUtf8(where)});
        const bool held = child.waitForReadyRead(kWaitMs) && child.readLine().trimmed() == QByteArray("held");
        EXPECT_TRUE(held) << child.readAllStandardError().toStdString();
        child.kill();
        const bool ended = child.waitForFinished(kWaitMs);
        EXPECT_TRUE(ended);
        return held && ended && child.exitStatus() == QProcess::CrashExit;
    }

    /// Puts back, in another process, the first item of the stored history's first report on a disk
    /// without the no-replace rename, killed with SIGKILL right before the item moves over the claim of
    /// its place (see the test main's "--put-back-until-claimed"); true when it was killed there.
    [[nodiscard]] bool killPutBackAtItsClaim() const {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--put-back-until-claimed"), QString::fromStdString(env.home),
                     QString::fromStdString(env.dataFolder)});
        const bool held = child.waitForReadyRead(kWaitMs) && child.readLine().trimmed() == QByteArray("held");
        EXPECT_TRUE(held) << child.readAllStandardError().toStdString();
        child.kill();
        const bool ended = child.waitForFinished(kWaitMs);
        EXPECT_TRUE(ended);
        return held && ended && child.exitStatus() == QProcess::CrashExit;
    }

    /// Waits until `model`'s start has checked what earlier processes left; false when it did not end.
    [[nodiscard]] static bool awaitLeftRecordsChecked(const AppModel& model) {
        return QTest::qWaitFor([&model] { return !model.isCheckingLeftRecords(); }, kWaitMs);
    }

    /// The journals of runs in the data folder: the running one's and those kept for a later start.
    [[nodiscard]] std::vector<std::string> journalsLeft() const {
        std::vector<std::string> names;
        for (const std::string& name : FS::contentsOfDirectory(env.dataFolder)) {
            if (name == RunJournal::fileName || RunJournal::isKeptFileName(name)) {
                names.push_back(name);
            }
        }
        return names;
    }

    const std::string work = env.home + "/work";
};

TEST_F(CleanupTest, APlanNeedsASessionButNotASelection) {
    store(app::AppStores::kSettingsFileName, configuredSettings());
    const auto withoutSession = makeModel();
    withoutSession->setExecution(ExecutionNone{});
    withoutSession->buildPlan();
    EXPECT_EQ(withoutSession->execution(), app::ExecutionState{ExecutionNone{}});

    const auto model = modelWithFiles({"a"});
    model->clearSelection();
    model->buildPlan();
    const auto* reviewing = std::get_if<ExecutionReviewing>(&model->execution());
    ASSERT_NE(reviewing, nullptr);
    EXPECT_TRUE(reviewing->plan.items.empty());
    EXPECT_TRUE(reviewing->rejections.empty());
}

TEST_F(CleanupTest, AFinishedRunIsRecordedAndItsFindingsLeaveSelectionAndSession) {
    const auto model = modelWithFiles({"a", "b", "c"});
    const CleanupPlan plan = reviewedPlan(*model);
    ASSERT_EQ(plan.items.size(), 3u);
    const int sessionSaves = env.counts->savesOf(app::AppStores::kSessionFileName);

    model->execute(plan);
    EXPECT_EQ(model->execution(), app::ExecutionState{(ExecutionRunning{plan, 0})});
    EXPECT_TRUE(model->isExecuting());
    const ExecutionReport report = awaitReport(*model);

    EXPECT_EQ(statuses(report), std::vector<ItemStatus>(3, ItemStatus::succeeded));
    EXPECT_FALSE(model->isExecuting());
    EXPECT_FALSE(pathExists(work + "/a"));
    EXPECT_EQ(model->history().reports.front().planID, plan.id);
    ASSERT_EQ(historyOnDisk().reports.size(), 1u);
    EXPECT_EQ(historyOnDisk().reports.front().items, report.items);
    EXPECT_TRUE(model->selection().empty());
    EXPECT_TRUE(model->session()->findings.empty());
    EXPECT_EQ(env.counts->savesOf(app::AppStores::kSessionFileName), sessionSaves + 1);
    ASSERT_TRUE(report.diskAfter);
    EXPECT_EQ(model->disk(), report.diskAfter);
    EXPECT_FALSE(pathExists(env.dataFolder + "/" + std::string(RunJournal::fileName)));
}

/// A history whose saves all fail, as on a full disk.
class UnsavableHistory final : public app::ValueStore<HistoryLog> {
public:
    explicit UnsavableHistory(std::string path) : file_(std::move(path)) {}
    [[nodiscard]] StoreLoad<HistoryLog> loadResult() const override { return file_.loadResult(); }
    bool save(const HistoryLog& /*value*/) override { return false; }

private:
    JSONFileStore<HistoryLog> file_;
};

/// `environment` with a history store that reads but never saves.
app::AppEnvironment withUnsavableHistory(app::AppEnvironment environment) {
    environment.openStores = [open = environment.openStores](const std::string& folder) {
        app::AppStores stores = open(folder);
        stores.history = std::make_unique<UnsavableHistory>(folder + "/" + std::string(HistoryLog::fileName));
        return stores;
    };
    return environment;
}

TEST_F(CleanupTest, AReportThatCouldNotBeSavedIsRecoveredFromTheJournal) {
    (void)modelWithFiles({"a", "b"});
    app::AppEnvironment environment = withUnsavableHistory(env.make());
    ExecutionReport report;
    {
        AppModel model(environment);
        QSignalSpy told(&model, &AppModel::historySavedChanged);
        EXPECT_TRUE(model.isHistorySaved());
        model.setSelection(model.visibleFindings(), true);
        model.execute(reviewedPlan(model));
        report = awaitReport(model);
        EXPECT_EQ(statuses(report), std::vector<ItemStatus>(2, ItemStatus::succeeded));
        // The user is told, and the journal stays for the next start.
        EXPECT_FALSE(model.isHistorySaved());
        EXPECT_EQ(told.count(), 1);
        const std::string journal = readFile(env.dataFolder + "/" + std::string(RunJournal::fileName));
        EXPECT_NE(journal.find(report.planID.text()), std::string::npos);
        // A new run would replace that journal: it does not start while the history cannot be saved.
        const CleanupPlan next = reviewedPlan(model);
        model.execute(next);
        const auto* reviewing = std::get_if<ExecutionReviewing>(&model.execution());
        ASSERT_NE(reviewing, nullptr);
        EXPECT_TRUE(reviewing->recordUnwritable);
        EXPECT_EQ(readFile(env.dataFolder + "/" + std::string(RunJournal::fileName)), journal);
    }
    EXPECT_TRUE(historyOnDisk().reports.empty());
    // A start whose history cannot be saved either keeps the journal and says so.
    EXPECT_FALSE(AppModel(environment).isHistorySaved());
    EXPECT_TRUE(pathExists(env.dataFolder + "/" + std::string(RunJournal::fileName)));

    const auto model = makeModel();
    EXPECT_TRUE(model->isHistorySaved());
    ASSERT_EQ(model->history().reports.size(), 1u);
    EXPECT_EQ(model->history().reports.front().items, report.items);
    EXPECT_EQ(historyOnDisk(), model->history());
    EXPECT_FALSE(pathExists(env.dataFolder + "/" + std::string(RunJournal::fileName)));
}

// The history could not be saved after a run that ended. Meanwhile one item is put back and another
// emptied from the Trash: the next start records the run as it ended, with the put back.
TEST_F(CleanupTest, ARunThatEndedIsRecoveredAsItEndedWithWhatWasPutBackMeanwhile) {
    (void)modelWithFiles({"a", "b"});
    app::AppEnvironment environment = withUnsavableHistory(env.make());
    ExecutionReport report;
    {
        AppModel model(environment);
        model.setSelection(model.visibleFindings(), true);
        model.execute(reviewedPlan(model));
        report = awaitReport(model);
        ASSERT_EQ(statuses(report), std::vector<ItemStatus>(2, ItemStatus::succeeded));
        EXPECT_EQ(restored(model, report.items[0], std::nullopt),
                  RestoreResult::success(QString::fromStdString(work + "/a")));
        EXPECT_FALSE(model.isHistorySaved());
    }
    const std::string emptied = report.items[1].trashedPath.value_or("");
    std::filesystem::remove(emptied);
    std::filesystem::remove(FS::parentPath(FS::parentPath(emptied)) + "/info/b.trashinfo");

    const auto model = makeModel();
    ASSERT_EQ(model->history().reports.size(), 1u);
    EXPECT_EQ(model->history().reports.front().items, report.items);
    EXPECT_EQ(model->history().restored,
              (std::map<Uuid, std::string>{{report.items[0].item.id, work + "/a"}}));
    EXPECT_EQ(historyOnDisk(), model->history());
    EXPECT_FALSE(pathExists(env.dataFolder + "/" + std::string(RunJournal::fileName)));
}

/// Fills the file system that holds `folder` with one file, until it takes no more bytes.
void fillDisk(const std::string& folder) {
    FileDescriptor file(::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    const std::string block(64 * 1024, 'x');
    for (std::size_t size = block.size(); size > 0; size /= 2) {
        while (::write(file.get(), block.data(), size) == static_cast<ssize_t>(size)) {
        }
    }
}

// The data folder on a full disk, or one that cannot be written: the run's record cannot be begun, so
// the run does not start, nothing moves, and the review says why.
TEST_F(CleanupTest, ARunWhoseRecordCannotBeBegunDoesNotStart) {
    if (!canMakeOwnDevice()) {
        GTEST_SKIP() << "this process may not mount a file system, which a full disk needs";
    }
    const auto confirmOnce = [this](AppModel& model) {
        model.setSelection(model.visibleFindings(), true);
        const CleanupPlan plan = reviewedPlan(model);
        model.execute(plan);
        const auto* reviewing = std::get_if<ExecutionReviewing>(&model.execution());
        return std::string(reviewing == nullptr          ? "not reviewing"
                           : reviewing->plan != plan     ? "another plan"
                           : reviewing->recordUnwritable ? "recordUnwritable"
                                                         : "reviewing") +
               (model.isExecuting() ? " executing" : "") + (pathExists(work + "/a") ? " a" : "") +
               (pathExists(work + "/b") ? " b" : "") +
               (pathExists(env.home + "/.local/share/Trash/files") ? " trash" : "") +
               (pathExists(env.dataFolder + "/" + std::string(RunJournal::fileName)) ? " journal" : "");
    };
    makeDirs(env.dataFolder);
    const auto fullDisk = runWithOwnDeviceAt(env.dataFolder, [&] {
        const auto model = modelWithFiles({"a", "b"});
        fillDisk(env.dataFolder);
        return confirmOnce(*model);
    });
    EXPECT_EQ(fullDisk, "recordUnwritable a b");

    (void)modelWithFiles({"a", "b"});
    const auto readOnly = runWithReadOnlyFolder(env.dataFolder, [&] { return confirmOnce(*makeModel()); });
    EXPECT_EQ(readOnly, "recordUnwritable a b");

    // The same plan runs once the record can be written.
    const auto model = makeModel();
    model->setSelection(model->visibleFindings(), true);
    model->execute(reviewedPlan(*model));
    EXPECT_EQ(statuses(awaitReport(*model)), std::vector<ItemStatus>(2, ItemStatus::succeeded));
}

TEST_F(CleanupTest, AStoppedRunStaysRunningUntilItsReportAndTakesNoSecondPlanOrRun) {
    HeldTrasher held(env.trasher, 2);
    env.trasher = held.scripted;
    const auto model = modelWithFiles({"a", "b", "c", "d", "e"});
    const CleanupPlan plan = reviewedPlan(*model);
    const int historySaves = env.counts->savesOf(HistoryLog::fileName.data());

    model->execute(plan);
    held.entered.wait();
    // The first item's progress reaches the sheet.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return model->execution() == app::ExecutionState{ExecutionRunning{plan, 1}};
        },
        kWaitMs));
    model->closeExecution();
    // Neither a second run nor a new plan may start over the one being stopped.
    model->execute(plan);
    model->buildPlan();
    EXPECT_TRUE(std::holds_alternative<ExecutionRunning>(model->execution()));
    EXPECT_EQ(env.counts->savesOf(HistoryLog::fileName.data()), historySaves);
    held.released.count_down();
    const ExecutionReport report = awaitReport(*model);

    using enum ItemStatus;
    EXPECT_EQ(statuses(report),
              (std::vector<ItemStatus>{succeeded, succeeded, cancelled, cancelled, cancelled}));
    EXPECT_EQ(held.scripted->calls, (std::vector<std::string>{work + "/a", work + "/b"}));
    ASSERT_EQ(historyOnDisk().reports.size(), 1u);
    EXPECT_EQ(historyOnDisk().reports.front().items, report.items);
    const std::set<std::string> remaining{plan.items[2].findingID, plan.items[3].findingID,
                                          plan.items[4].findingID};
    EXPECT_EQ(model->selection(), remaining);
    EXPECT_EQ(sessionIDs(*model), remaining);
    EXPECT_TRUE(pathExists(work + "/c"));

    // After the report a new plan and run go ahead.
    model->execute(reviewedPlan(*model));
    EXPECT_EQ(statuses(awaitReport(*model)), std::vector<ItemStatus>(3, succeeded));
}

// The run's policy reads the disk, where a share that does not answer can hold it for good: the window
// does not wait for it, and a stop meanwhile ends the run with nothing moved, recorded as usual.
TEST_F(CleanupTest, ARunStartsAtOnceWhileItsPolicyIsBuiltAndAStopMeanwhileMovesNothing) {
    HeldPolicy policy;
    env.makeRunPolicy = policy.maker();
    const auto model = modelWithFiles({"a", "b"});
    const CleanupPlan plan = reviewedPlan(*model);

    model->execute(plan);
    EXPECT_FALSE(policy.built);
    EXPECT_EQ(model->execution(), app::ExecutionState{(ExecutionRunning{plan, 0})});
    EXPECT_TRUE(model->isExecuting());
    policy.entered.wait();
    model->closeExecution();
    model->execute(plan);
    model->buildPlan();
    EXPECT_EQ(model->execution(), app::ExecutionState{(ExecutionRunning{plan, 0})});
    policy.release();
    const ExecutionReport report = awaitReport(*model);

    EXPECT_EQ(statuses(report), std::vector<ItemStatus>(2, ItemStatus::cancelled));
    EXPECT_TRUE(pathExists(work + "/a"));
    EXPECT_TRUE(pathExists(work + "/b"));
    ASSERT_EQ(historyOnDisk().reports.size(), 1u);
    EXPECT_EQ(historyOnDisk().reports.front().items, report.items);
    EXPECT_EQ(model->selection().size(), 2u);
}

// A share asked by the run's policy is not asked again by its moves: the two share one set of answers.
TEST_F(CleanupTest, TheRunsPolicyAsksThroughTheRunsTrasher) {
    std::shared_ptr<FileSystemAnswers> policysAnswers;
    env.makeRunPolicy = [&](std::string_view home, std::shared_ptr<FileSystemAnswers> answers) {
        policysAnswers = answers;
        return SafetyPolicy::forEnvironment(home, *answers);
    };
    const auto model = modelWithFiles({"a"});
    model->execute(reviewedPlan(*model));
    EXPECT_EQ(statuses(awaitReport(*model)), std::vector<ItemStatus>{ItemStatus::succeeded});
    ASSERT_NE(policysAnswers, nullptr);
    EXPECT_EQ(policysAnswers, env.trasher->answers());
}

TEST_F(CleanupTest, QuittingWhileARunsPolicyIsBuiltWaitsUntilItsReportIsSaved) {
    HeldPolicy policy;
    env.makeRunPolicy = policy.maker();
    const auto model = modelWithFiles({"a"});
    const CleanupPlan plan = reviewedPlan(*model);
    std::vector<HistoryLog> savedWhenReady;
    QObject::connect(model.get(), &AppModel::readyToQuit, [&] { savedWhenReady.push_back(historyOnDisk()); });

    model->execute(plan);
    EXPECT_FALSE(policy.built);
    policy.entered.wait();
    model->requestQuit();
    QCoreApplication::processEvents();
    EXPECT_TRUE(savedWhenReady.empty());
    policy.release();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !savedWhenReady.empty(); }, kWaitMs));
    ASSERT_EQ(savedWhenReady.size(), 1u);
    ASSERT_EQ(savedWhenReady.front().reports.size(), 1u);
    EXPECT_EQ(savedWhenReady.front().reports.front().planID, plan.id);
    EXPECT_EQ(statuses(savedWhenReady.front().reports.front()),
              std::vector<ItemStatus>{ItemStatus::cancelled});
    EXPECT_TRUE(pathExists(work + "/a"));
}

TEST_F(CleanupTest, AnUnreadableHistoryIsKeptAsideWhenTheFirstReportIsSaved) {
    writeFile(env.dataFolder + "/history.json", "{\"reports\": [");
    const auto model = modelWithFiles({"a"});
    EXPECT_TRUE(model->history().reports.empty());

    model->execute(reviewedPlan(*model));
    (void)awaitReport(*model);

    EXPECT_EQ(historyOnDisk().reports.size(), 1u);
    std::vector<std::string> keptAside;
    for (const std::string& name : FS::contentsOfDirectory(env.dataFolder)) {
        if (name.starts_with("history.json.unreadable-")) {
            keptAside.push_back(readFile(env.dataFolder + "/" + name));
        }
    }
    EXPECT_EQ(keptAside, std::vector<std::string>{"{\"reports\": ["});
}

TEST_F(CleanupTest, ClosingEndsEverySheetButARunningOne) {
    const auto model = modelWithFiles({"a"});
    const CleanupPlan plan = reviewedPlan(*model);
    struct Row {
        const char* name;
        app::ExecutionState before;
        app::ExecutionState after;
    };
    const Row rows[] = {
        {"reviewing", ExecutionReviewing{plan, {}}, ExecutionNone{}},
        {"finished", ExecutionFinished{ExecutionReport{}}, ExecutionNone{}},
        {"none", ExecutionNone{}, ExecutionNone{}},
        {"running", ExecutionRunning{plan, 0}, ExecutionRunning{plan, 0}},
    };
    for (const Row& row : rows) {
        model->setExecution(row.before);
        model->closeExecution();
        EXPECT_EQ(model->execution(), row.after) << row.name;
    }
}

TEST_F(CleanupTest, ARunWhereNothingSucceededStillSavesTheSession) {
    const auto model = modelWithFiles({"a", "b"});
    const CleanupPlan plan = reviewedPlan(*model);
    ::unlink((work + "/a").c_str());
    ::unlink((work + "/b").c_str());
    const auto findings = model->session()->findings;
    const auto selection = model->selection();
    const int sessionSaves = env.counts->savesOf(app::AppStores::kSessionFileName);

    model->execute(plan);
    const ExecutionReport report = awaitReport(*model);

    EXPECT_EQ(statuses(report), std::vector<ItemStatus>(2, ItemStatus::skipped));
    EXPECT_EQ(model->session()->findings, findings);
    EXPECT_EQ(model->selection(), selection);
    EXPECT_EQ(env.counts->savesOf(app::AppStores::kSessionFileName), sessionSaves + 1);
    EXPECT_EQ(historyOnDisk().reports.size(), 1u);
}

TEST_F(CleanupTest, QuittingWhileIdleIsReadyAtOnceAndStartsNothingAfterwards) {
    const auto model = modelWithFiles({"a"});
    QSignalSpy ready(model.get(), &AppModel::readyToQuit);

    model->requestQuit();

    EXPECT_EQ(ready.count(), 1);
    EXPECT_TRUE(model->isQuitting());
    model->startScan();
    EXPECT_EQ(env.scans->runs(), 0);
    model->setExecution(ExecutionNone{});
    model->buildPlan();
    EXPECT_EQ(model->execution(), app::ExecutionState{ExecutionNone{}});
}

TEST_F(CleanupTest, QuittingDuringARunWaitsUntilItsReportIsSaved) {
    HeldTrasher held(env.trasher, 1);
    env.trasher = held.scripted;
    const auto model = modelWithFiles({"a", "b"});
    const CleanupPlan plan = reviewedPlan(*model);
    std::vector<HistoryLog> savedWhenReady;
    QObject::connect(model.get(), &AppModel::readyToQuit, [&] { savedWhenReady.push_back(historyOnDisk()); });

    model->execute(plan);
    held.entered.wait();
    model->requestQuit();
    model->execute(plan);
    EXPECT_TRUE(savedWhenReady.empty());
    held.released.count_down();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !savedWhenReady.empty(); }, kWaitMs));
    ASSERT_EQ(savedWhenReady.size(), 1u);
    ASSERT_EQ(savedWhenReady.front().reports.size(), 1u);
    EXPECT_EQ(savedWhenReady.front().reports.front().planID, plan.id);
    EXPECT_EQ(statuses(savedWhenReady.front().reports.front()),
              (std::vector<ItemStatus>{ItemStatus::succeeded, ItemStatus::cancelled}));
    EXPECT_EQ(held.scripted->calls.size(), 1u);
}

TEST_F(CleanupTest, AModelDestroyedMidRunStillRecordsTheReport) {
    HeldTrasher held(env.trasher, 1);
    env.trasher = held.scripted;
    auto model = modelWithFiles({"a", "b"});
    const CleanupPlan plan = reviewedPlan(*model);
    model->execute(plan);
    held.entered.wait();

    // Released while the destructor waits for the run.
    std::jthread releaser([&held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        held.released.count_down();
    });
    model.reset();

    const HistoryLog history = historyOnDisk();
    ASSERT_EQ(history.reports.size(), 1u);
    EXPECT_EQ(statuses(history.reports.front()),
              (std::vector<ItemStatus>{ItemStatus::succeeded, ItemStatus::cancelled}));
}

TEST_F(CleanupTest, ARunKilledMidwayReachesTheHistoryAtTheNextStart) {
    (void)modelWithFiles({"a", "b", "c"});
    const std::string journal = env.dataFolder + "/" + std::string(RunJournal::fileName);

    // Another process runs the plan and is killed while it moves the second item.
    ASSERT_TRUE(killRunAt(2, "move"));
    ASSERT_TRUE(pathExists(journal));
    EXPECT_TRUE(historyOnDisk().reports.empty());

    const auto model = makeModel();
    ASSERT_EQ(model->history().reports.size(), 1u);
    const ExecutionReport report = model->history().reports.front();
    EXPECT_EQ(statuses(report),
              (std::vector<ItemStatus>{ItemStatus::succeeded, ItemStatus::cancelled, ItemStatus::cancelled}));
    EXPECT_EQ(report.finishedAt, report.items[0].finishedAt);
    EXPECT_EQ(report.items[2].finishedAt, report.items[0].finishedAt);
    EXPECT_EQ(historyOnDisk(), model->history());
    EXPECT_FALSE(pathExists(journal));
    // The trashed finding has left the stored session too.
    EXPECT_EQ(sessionIDs(*model),
              (std::set<std::string>{report.items[1].item.findingID, report.items[2].item.findingID}));

    // What went to the Trash can be put back from the history.
    const ItemResult& moved = report.items[0];
    const std::string original = moved.item.target.path.value_or("");
    ASSERT_FALSE(pathExists(original));
    EXPECT_EQ(restored(*model, moved, std::nullopt),
              RestoreResult::success(QString::fromStdString(original)));
    EXPECT_TRUE(pathExists(original));
}

// Killed right before or right after the rename of its second item: the next start finds in the Trash
// whether that item went, and records it so.
TEST_F(CleanupTest, ARunKilledAroundARenameRecordsThatItemAsTheTrashHoldsIt) {
    struct Case {
        const char* where;
        ItemStatus second;
    };
    for (const Case& c :
         {Case{"beforeRename", ItemStatus::cancelled}, Case{"afterRename", ItemStatus::succeeded}}) {
        SCOPED_TRACE(c.where);
        std::filesystem::remove_all(env.home + "/.local/share/Trash");
        std::filesystem::remove(env.dataFolder + "/" + std::string(HistoryLog::fileName));
        (void)modelWithFiles({"a", "b", "c"});
        ASSERT_TRUE(killRunAt(2, c.where));

        const auto model = makeModel();
        ASSERT_EQ(model->history().reports.size(), 1u);
        const ExecutionReport report = model->history().reports.front();
        EXPECT_EQ(statuses(report),
                  (std::vector<ItemStatus>{ItemStatus::succeeded, c.second, ItemStatus::cancelled}));
        EXPECT_EQ(historyOnDisk(), model->history());
        const ItemResult& second = report.items[1];
        const std::string trashed = env.home + "/.local/share/Trash/files/b";
        if (c.second == ItemStatus::cancelled) {
            EXPECT_FALSE(second.trashedPath);
            EXPECT_TRUE(pathExists(work + "/b"));
            EXPECT_FALSE(pathExists(trashed));
            continue;
        }
        EXPECT_EQ(second.trashedPath, trashed);
        EXPECT_EQ(second.bytesMovedToTrash, report.items[0].bytesMovedToTrash);
        EXPECT_FALSE(sessionIDs(*model).contains(second.item.findingID));
        EXPECT_EQ(restored(*model, second, std::nullopt),
                  RestoreResult::success(QString::fromStdString(work + "/b")));
        EXPECT_EQ(readFile(work + "/b"), "cache of b");
    }
}

TEST_F(CleanupTest, AtStartAJournalAlreadyRecordedGoesAndAnUnreadableOneIsKeptAside) {
    const std::string journal = env.dataFolder + "/" + std::string(RunJournal::fileName);
    CleanupPlan plan;
    plan.id = Uuid::random();
    PlanItem item;
    item.id = Uuid::random();
    item.findingID = std::string(rule_id::cache) + ":" + work + "/a";
    item.ruleID = rule_id::cache;
    item.target = Target::forPath(work + "/a", std::nullopt);
    item.operation = OperationKind::moveToTrash;
    plan.items = {item};
    RunJournal interrupted{plan.id, env.now, plan.items, {}, {}, {}};
    HistoryLog history;
    history.reports = {interrupted.report()};
    history.reports.front().items.front().status = ItemStatus::failed;
    store(std::string(HistoryLog::fileName), history);
    writeFile(journal, run_journal::text(interrupted).value());

    // The report was saved before the journal could go: it stays as it was saved.
    (void)makeModel();
    EXPECT_FALSE(pathExists(journal));
    EXPECT_EQ(historyOnDisk(), history);

    writeFile(journal, "{\"version\":");
    const auto model = makeModel();
    EXPECT_EQ(model->history(), history);
    EXPECT_FALSE(pathExists(journal));
    std::vector<std::string> kept;
    for (const std::string& name : FS::contentsOfDirectory(env.dataFolder)) {
        if (name.starts_with(std::string(RunJournal::fileName) + ".unreadable-")) {
            kept.push_back(name);
        }
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readFile(env.dataFolder + "/" + kept.front()), "{\"version\":");
}

// A journal that this process may not read is held by its run, not gone bad: on SMB a lock over its
// lines refuses their reading (EACCES) while the run may still write to it, as the permissions refuse
// it here to an unprivileged process. The start leaves it where it is, sets nothing aside and begins no
// run over it; a later start that can read it settles it.
TEST_F(CleanupTest, AtStartAJournalThatCannotBeReadIsHeldWhereItIs) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to keep a journal from another user";
    }
    auto first = modelWithFiles({"a"});
    const CleanupPlan plan = reviewedPlan(*first);
    ASSERT_EQ(plan.items.size(), 1u);
    first.reset();
    const std::string journal = env.dataFolder + "/" + std::string(RunJournal::fileName);
    writeFile(journal, run_journal::text(RunJournal{plan.id, env.now, plan.items, {}, {}, {}}).value());
    giveAwayTree(env.dir.path());
    ASSERT_EQ(::lchown(journal.c_str(), 0, 0), 0);
    changeMode(journal, 0600);
    const std::string bytes = readFile(journal);

    const auto seen = runUnprivileged([&] {
        auto model = makeModel();
        std::string text = model->setAsideFiles().empty() ? "nothing set aside" : "set aside";
        model->execute(plan);
        const auto* reviewing = std::get_if<ExecutionReviewing>(&model->execution());
        return text + (reviewing != nullptr && reviewing->recordUnwritable ? ", no run began" : ", a run began");
    });
    EXPECT_EQ(seen, "nothing set aside, no run began");
    EXPECT_EQ(journalsLeft(), std::vector<std::string>{std::string(RunJournal::fileName)});
    EXPECT_EQ(readFile(journal), bytes);
    EXPECT_TRUE(pathExists(work + "/a"));

    const auto later = makeModel();
    ASSERT_TRUE(awaitLeftRecordsChecked(*later)) << "the start's check did not end";
    ASSERT_EQ(later->history().reports.size(), 1u);
    EXPECT_EQ(later->history().reports.front().planID, plan.id);
    EXPECT_TRUE(journalsLeft().empty());
}

/// A plan item for `target` and the result of its move to `trashedPath`, as a history or a journal
/// records it.
ItemResult movedResult(const std::string& target, const std::string& trashedPath,
                       std::optional<FileIdentity> identity) {
    ItemResult result;
    result.item.id = Uuid::random();
    result.item.findingID = std::string(rule_id::cache) + ":" + target;
    result.item.ruleID = rule_id::cache;
    result.item.operation = OperationKind::moveToTrash;
    result.item.target = Target::forPath(target, identity);
    result.status = ItemStatus::succeeded;
    result.trashedPath = trashedPath;
    result.bytesMovedToTrash = 4096;
    result.originalIdentity = identity;
    return result;
}

/// Records that name what this program never put in the user's Trash, as an edited history or
/// journal would: a file outside any Trash, one in another user's Trash laid out as ours, and an item
/// in the user's Trash that came from another place. Each names `target` as where it came from.
std::vector<ItemResult> forgedResults(const std::string& target, const std::string& home,
                                      const std::string& dir) {
    writeFile(dir + "/etc/passwd", "root:x:0:0");
    writeFile(dir + "/bob/.local/share/Trash/files/y", "bob's");
    writeFile(dir + "/bob/.local/share/Trash/info/y.trashinfo",
              "[Trash Info]\nPath=" + target + "\nDeletionDate=2026-12-14T09:30:00\n");
    writeFile(home + "/elsewhere/x", "trashed from elsewhere");
    const FileIdentity elsewhere = identityOf(home + "/elsewhere/x");
    const TrashResult moved = SystemTrasher(home + "/.local/share").trash(home + "/elsewhere/x", elsewhere);
    return {movedResult(target, dir + "/etc/passwd", std::nullopt),
            movedResult(target, dir + "/bob/.local/share/Trash/files/y", std::nullopt),
            movedResult(target, moved.trashedPath.value_or(""), elsewhere)};
}

TEST_F(CleanupTest, AForgedJournalRecordsNoMoveThatIsNotInTheTrash) {
    // One item really moved before the process died, three forged ones, and one it never reached.
    writeFile(work + "/a", "cache of a");
    const FileIdentity identity = identityOf(work + "/a");
    const TrashResult moved = SystemTrasher(env.home + "/.local/share").trash(work + "/a", identity);
    ASSERT_TRUE(moved.trashedPath);
    std::vector<ItemResult> results = forgedResults(work + "/b", env.home, env.dir.path());
    results.insert(results.begin(), movedResult(work + "/a", *moved.trashedPath, identity));
    RunJournal journal{Uuid::random(), env.now, {}, {}, {}, {}};
    for (ItemResult& result : results) {
        result.finishedAt = env.now;
        journal.items.push_back(result.item);
    }
    journal.results = results;
    journal.items.push_back(movedResult(work + "/c", "", std::nullopt).item);
    writeFile(env.dataFolder + "/" + std::string(RunJournal::fileName), run_journal::text(journal).value());

    const auto model = makeModel();
    ASSERT_EQ(model->history().reports.size(), 1u);
    const ExecutionReport& report = model->history().reports.front();
    ASSERT_EQ(report.items.size(), 5u);
    EXPECT_EQ(report.items[4].status, ItemStatus::cancelled);
    EXPECT_EQ(report.items[0], results[0]);
    for (std::size_t n = 1; n < 4; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(report.items[n].status, ItemStatus::failed);
        EXPECT_EQ(report.items[n].reason, (LocalizedText{"exec.fail.notInTrash", {}}));
        EXPECT_FALSE(report.items[n].trashedPath.has_value());
        EXPECT_FALSE(report.items[n].bytesMovedToTrash.has_value());
        EXPECT_EQ(restored(*model, report.items[n], std::nullopt),
                  RestoreResult::failure(app::L10n::text(QStringLiteral("history.restore.unavailable"))));
    }
    EXPECT_EQ(historyOnDisk(), model->history());
    EXPECT_EQ(readFile(env.dir / "etc/passwd"), "root:x:0:0");
    EXPECT_FALSE(pathExists(work + "/b"));
}

/// The home's real Trash mover, which holds its first move until released: after the run has asked the
/// file systems on the item's way, before the move (`atTheRename` false), or once the move's place was
/// announced (and so journaled), right before the rename. Its answers are the run's.
class HeldMover final : public Trashing {
public:
    explicit HeldMover(const std::string& dataHome, bool atTheRename = false)
        : mover_(std::make_shared<SystemTrasher>(dataHome)), atTheRename_(atTheRename) {}

    using Trashing::trash;
    [[nodiscard]] TrashResult trash(const std::string& path, const FileIdentity& expected,
                                    const FolderIdentities& protectedFolders,
                                    const BeforeTrashRename& beforeRename) override {
        if (!atTheRename_) {
            holdOnce();
            return mover_->trash(path, expected, protectedFolders, beforeRename);
        }
        return mover_->trash(path, expected, protectedFolders,
                             [this, &beforeRename](const std::string& folder, const std::string& name) {
                                 const bool recorded = !beforeRename || beforeRename(folder, name);
                                 holdOnce();
                                 return recorded;
                             });
    }
    [[nodiscard]] std::shared_ptr<FileSystemAnswers> answers() override { return mover_->answers(); }

    std::latch entered{1};
    std::latch released{1};

private:
    void holdOnce() {
        if (!std::exchange(held_, true)) {
            entered.count_down();
            released.wait();
        }
    }

    std::shared_ptr<SystemTrasher> mover_;
    bool atTheRename_;
    bool held_ = false;
};

// Items on a share that answered when the run asked it; the run's thread is held right before the
// first move where no stop reaches it (as a request no file system of the mount table makes would hold
// it). Stop ends the run in the sheet at once with what its journal holds, and no other run or plan
// starts over it; Quit is ready soon after, and the model goes without waiting for the thread, which
// ends alone once let go. Its journal then completes the record at the next start, as after a kill.
TEST_F(CleanupTest, ARunThatMissesItsStopEndsInTheViewAndLetsTheModelGo) {
    if (!canMountSilentShare() || !hasBindfs()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    if (!inOwnMountNamespace()) {
        expectToPassInOwnMountNamespace();
        return;
    }
    makeDirs(work + "/share");
    makeDirs(env.dir / "source");
    AnsweringShare share(env.dir / "source", work + "/share");
    ASSERT_TRUE(share.isMounted());
    auto mover = std::make_shared<HeldMover>(env.home + "/.local/share");
    env.trasher = mover;
    auto model = modelWithFiles({"share/a", "share/b"});
    const CleanupPlan plan = reviewedPlan(*model);
    ASSERT_EQ(plan.items.size(), 2u);

    model->execute(plan);
    mover->entered.wait();

    model->closeExecution();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return std::holds_alternative<ExecutionFinished>(model->execution()); }, 3'000))
        << "the stop did not end the run in the view";
    const ExecutionReport shown = std::get<ExecutionFinished>(model->execution()).report;
    EXPECT_EQ(shown.planID, plan.id);
    EXPECT_EQ(statuses(shown), std::vector<ItemStatus>(2, ItemStatus::cancelled));
    EXPECT_TRUE(model->isExecuting());
    // Left behind, the run is named by the disk its item waits on, and holds every other run back: a
    // plan may be reviewed (the review says why it cannot start), never run.
    ASSERT_TRUE(model->runLeftBehind());
    EXPECT_EQ(model->runLeftBehind()->disk, work + "/share");
    model->buildPlan();
    ASSERT_TRUE(std::holds_alternative<ExecutionReviewing>(model->execution()));
    const CleanupPlan reviewed = std::get<ExecutionReviewing>(model->execution()).plan;
    EXPECT_NE(reviewed.id, plan.id);
    model->execute(reviewed);
    EXPECT_EQ(std::get<ExecutionReviewing>(model->execution()).plan, reviewed);
    EXPECT_EQ(RunJournalFile::load(env.dataFolder + "/" + std::string(RunJournal::fileName))
                  .value.value_or(RunJournal{})
                  .planID,
              plan.id);

    QSignalSpy ready(model.get(), &AppModel::readyToQuit);
    model->requestQuit();
    ASSERT_TRUE(ready.wait(5'000)) << "the quit waited for the run";
    model.reset();
    EXPECT_EQ(app::ModelWorker::leftBehind(), 1);
    EXPECT_TRUE(historyOnDisk().reports.empty());
    EXPECT_FALSE(share.wasCutOff());

    mover->released.count_down();
    ASSERT_TRUE(app::ModelWorker::waitForLeftBehind(std::chrono::seconds(10)));
    const auto restarted = makeModel();
    ASSERT_EQ(restarted->history().reports.size(), 1u);
    const ExecutionReport& recorded = restarted->history().reports.front();
    EXPECT_EQ(recorded.planID, plan.id);
    ASSERT_EQ(recorded.items.size(), 2u);
    // The first item was acted on once let go; the stop had come before the second.
    EXPECT_NE(recorded.items[0].status, ItemStatus::cancelled);
    EXPECT_EQ(recorded.items[1].status, ItemStatus::cancelled);
    EXPECT_FALSE(pathExists(env.dataFolder + "/" + std::string(RunJournal::fileName)));
}

// Items on a share that answered when the run asked it and falls silent (its server stopped) right
// before the first move: the run's calls there wait on the share's requester, and Stop ends them, so
// the run itself ends with both items cancelled, is not left behind, and holds nothing back; Quit is
// ready at once, and only the share's requester waits on it. Nothing waited on the share until its
// watchdog.
TEST_F(CleanupTest, ARunOnAShareThatFallsSilentEndsAtItsStopAndLeavesNoThreadOfItsOwn) {
    if (!canMountSilentShare() || !hasBindfs()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    if (!inOwnMountNamespace()) {
        expectToPassInOwnMountNamespace();
        return;
    }
    makeDirs(work + "/share");
    makeDirs(env.dir / "source");
    AnsweringShare share(env.dir / "source", work + "/share");
    ASSERT_TRUE(share.isMounted());
    // Longer than the test: only the stop ends the run's wait.
    env.answerDeadline = std::chrono::seconds(60);
    auto mover = std::make_shared<HeldMover>(env.home + "/.local/share");
    env.trasher = mover;
    auto model = modelWithFiles({"share/a", "share/b"});
    const CleanupPlan plan = reviewedPlan(*model);
    ASSERT_EQ(plan.items.size(), 2u);

    model->execute(plan);
    mover->entered.wait();
    share.fallSilent(std::chrono::seconds(30));
    mover->released.count_down();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto stopped = std::chrono::steady_clock::now();
    model->closeExecution();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isExecuting(); }, 3'000)) << "the run did not end";
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, app::AppModel::kStopPatience);
    ASSERT_TRUE(std::holds_alternative<ExecutionFinished>(model->execution()));
    const ExecutionReport ended = std::get<ExecutionFinished>(model->execution()).report;
    EXPECT_EQ(ended.planID, plan.id);
    EXPECT_EQ(statuses(ended), std::vector<ItemStatus>(2, ItemStatus::cancelled));
    EXPECT_FALSE(model->runLeftBehind());
    EXPECT_EQ(historyOnDisk().reports.size(), 1u);
    EXPECT_TRUE(journalsLeft().empty());
    model->buildPlan();
    EXPECT_TRUE(std::holds_alternative<ExecutionReviewing>(model->execution()));

    QSignalSpy ready(model.get(), &AppModel::readyToQuit);
    model->requestQuit();
    ASSERT_TRUE(!ready.isEmpty() || ready.wait(1'000)) << "the quit waited";
    model.reset();
    EXPECT_EQ(app::ModelWorker::leftBehind(), 0);
    share.answerAgain();
    EXPECT_FALSE(share.wasCutOff());
}

// A run's move on a share is held where no stop reaches it (as a request no file system of the mount
// table makes would hold it), before the move's place is announced in the run's journal or at its
// rename; the application quits and leaves that thread behind, which keeps the journal open. A start
// meanwhile settles nothing and loses nothing, and waits for nothing on the window's thread: the run is
// shown with that item not yet known (at the Trash place it was going to, once announced), and its
// journal is kept aside, so that the next run's takes nothing of it. Once the move ends, the next start
// finds the item where it went: it is recorded as moved, its journal goes, and it is put back.
TEST_F(CleanupTest, AMoveHeldAtQuitIsNotYetKnownUntilItEndsAndIsThenPutBack) {
    if (!canMountSilentShare() || !hasBindfs()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    if (!inOwnMountNamespace()) {
        expectToPassInOwnMountNamespace();
        return;
    }
    makeDirs(work + "/share");
    makeDirs(env.dir / "source");
    AnsweringShare share(env.dir / "source", work + "/share");
    ASSERT_TRUE(share.isMounted());
    const std::string trash = work + "/share/.Trash-" + std::to_string(::geteuid());
    const std::string place = trash + "/files/a";
    for (const bool announced : {false, true}) {
        SCOPED_TRACE(announced ? "held at its rename" : "held before its place was announced");
        std::filesystem::remove_all(trash);
        std::filesystem::remove(env.dataFolder + "/" + std::string(HistoryLog::fileName));
        env.answerDeadline = kAnswerDeadline;
        auto mover = std::make_shared<HeldMover>(env.home + "/.local/share", announced);
        env.trasher = mover;
        auto model = modelWithFiles({"share/a", "share/b"});
        const CleanupPlan plan = reviewedPlan(*model);
        ASSERT_EQ(plan.items.size(), 2u);
        model->execute(plan);
        mover->entered.wait();
        QSignalSpy ready(model.get(), &AppModel::readyToQuit);
        model->requestQuit();
        ASSERT_TRUE(ready.wait(5'000)) << "the quit waited for the run";
        model.reset();
        ASSERT_EQ(app::ModelWorker::leftBehind(), 1);

        // Asked with a deadline the window would feel, on a thread of its own.
        env.answerDeadline = std::chrono::seconds(4);
        const auto started = std::chrono::steady_clock::now();
        auto whileHeld = makeModel();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2))
            << "the start waited";
        ASSERT_TRUE(awaitLeftRecordsChecked(*whileHeld)) << "the start's check did not end";
        ASSERT_EQ(whileHeld->history().reports.size(), 1u);
        const ExecutionReport& shown = whileHeld->history().reports.front();
        EXPECT_EQ(shown.planID, plan.id);
        EXPECT_EQ(statuses(shown), (std::vector<ItemStatus>{ItemStatus::notYetKnown, ItemStatus::cancelled}));
        EXPECT_EQ(shown.items[0].trashedPath, announced ? std::optional(place) : std::nullopt);
        EXPECT_EQ(shown.items[0].reason, (LocalizedText{"exec.notYetKnown.runHeld", {}}));
        EXPECT_EQ(historyOnDisk(), whileHeld->history());
        EXPECT_EQ(journalsLeft(), std::vector<std::string>{RunJournal::keptFileName(plan.id)});
        // The item may have gone, or not: it stays in the session.
        EXPECT_EQ(sessionIDs(*whileHeld).size(), 2u);
        whileHeld.reset();

        mover->released.count_down();
        ASSERT_TRUE(app::ModelWorker::waitForLeftBehind(std::chrono::seconds(10)));
        const auto restarted = makeModel();
        ASSERT_TRUE(awaitLeftRecordsChecked(*restarted)) << "the start's check did not end";
        ASSERT_EQ(restarted->history().reports.size(), 1u);
        const ExecutionReport recorded = restarted->history().reports.front();
        EXPECT_EQ(recorded.planID, plan.id);
        EXPECT_EQ(statuses(recorded),
                  (std::vector<ItemStatus>{ItemStatus::succeeded, ItemStatus::cancelled}));
        EXPECT_EQ(recorded.items[0].trashedPath, place);
        EXPECT_EQ(historyOnDisk(), restarted->history());
        EXPECT_TRUE(journalsLeft().empty());
        EXPECT_EQ(sessionIDs(*restarted), std::set<std::string>{recorded.items[1].item.findingID});
        EXPECT_EQ(restored(*restarted, recorded.items[0], std::nullopt),
                  RestoreResult::success(QString::fromStdString(work + "/share/a")));
        EXPECT_EQ(readFile(work + "/share/a"), "cache of share/a");
        EXPECT_FALSE(share.wasCutOff());
    }
}

// A run's rename on a share that the share reads and does not answer (its server stopped right after
// the move's place was announced): only the share's requester waits on it, and the Quit gives the
// rename up, so the item is not yet known at its place in the Trash, the journal is kept, and no thread
// of the model's is left behind. A start meanwhile tells the item as not yet known, the share not
// answering; once the share answers (refusing the newer no-replace rename, as bindfs does), the item
// is still where it was, and the next start records it as left there.
TEST_F(CleanupTest, ARenameAShareHoldsAtQuitIsNotYetKnownUntilTheTrashTells) {
    if (!canMountSilentShare() || !hasBindfs()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    if (!inOwnMountNamespace()) {
        expectToPassInOwnMountNamespace();
        return;
    }
    makeDirs(work + "/share");
    makeDirs(env.dir / "source");
    // The kernel keeps what the share told for a second, as in everyday use: the move's last look at
    // the item is answered from there, and its rename is the share's next request.
    AnsweringShare share(env.dir / "source", work + "/share", std::nullopt, KernelKeeps::answers);
    ASSERT_TRUE(share.isMounted());
    const std::string place = work + "/share/.Trash-" + std::to_string(::geteuid()) + "/files/a";
    env.answerDeadline = std::chrono::seconds(60);
    auto mover = std::make_shared<HeldMover>(env.home + "/.local/share", true);
    env.trasher = mover;
    auto model = modelWithFiles({"share/a", "share/b"});
    const CleanupPlan plan = reviewedPlan(*model);
    ASSERT_EQ(plan.items.size(), 2u);
    model->execute(plan);
    mover->entered.wait();
    share.fallSilent(std::chrono::seconds(60));
    mover->released.count_down();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    QSignalSpy ready(model.get(), &AppModel::readyToQuit);
    model->requestQuit();
    ASSERT_TRUE(ready.wait(2'000)) << "the quit waited for the run";
    const ExecutionReport ended = model->history().reports.at(0);
    model.reset();
    EXPECT_EQ(app::ModelWorker::leftBehind(), 0);
    EXPECT_EQ(statuses(ended), (std::vector<ItemStatus>{ItemStatus::notYetKnown, ItemStatus::cancelled}));
    EXPECT_EQ(ended.items[0].trashedPath, place);
    EXPECT_EQ(ended.items[0].reason,
              (LocalizedText{"exec.notYetKnown.moveDidNotAnswer", {place, work + "/share"}}));
    EXPECT_EQ(journalsLeft(), std::vector<std::string>{RunJournal::keptFileName(plan.id)});

    env.answerDeadline = std::chrono::seconds(1);
    auto whileHeld = makeModel();
    ASSERT_TRUE(awaitLeftRecordsChecked(*whileHeld)) << "the start's check did not end";
    ASSERT_EQ(whileHeld->history().reports.size(), 1u);
    const ExecutionReport& shown = whileHeld->history().reports.front();
    EXPECT_EQ(statuses(shown), (std::vector<ItemStatus>{ItemStatus::notYetKnown, ItemStatus::cancelled}));
    EXPECT_EQ(shown.items[0].reason,
              (LocalizedText{"exec.notYetKnown.trashDidNotAnswer", {place, work + "/share"}}));
    EXPECT_EQ(journalsLeft(), std::vector<std::string>{RunJournal::keptFileName(plan.id)});
    whileHeld.reset();

    share.answerAgain();
    env.answerDeadline = kAnswerDeadline;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Until the share's requester has its answer, the share counts as silent.
            auto next = makeModel();
            return awaitLeftRecordsChecked(*next) && next->history().reports.size() == 1 &&
                   next->history().reports.front().items[0].status != ItemStatus::notYetKnown;
        },
        10'000));
    const ExecutionReport recorded = historyOnDisk().reports.at(0);
    EXPECT_EQ(statuses(recorded), (std::vector<ItemStatus>{ItemStatus::failed, ItemStatus::cancelled}));
    EXPECT_EQ(recorded.items[0].reason, (LocalizedText{"exec.fail.moveDidNotAnswer", {work + "/share"}}));
    EXPECT_EQ(readFile(work + "/share/a"), "cache of share/a");
    EXPECT_TRUE(journalsLeft().empty());
    EXPECT_FALSE(share.wasCutOff());
}

// A put back killed between the claim of the item's place (on a disk without the no-replace rename)
// and its move leaves that claim, an empty file, where the item goes back: the next start takes it away
// by the put back's record, and the put back then works. An empty file the user put at another item's
// place is not ours, and stays; that put back asks for another place.
TEST_F(CleanupTest, APutBackKilledAtItsClaimBlocksNoLaterPutBack) {
    auto model = modelWithFiles({"a", "b"});
    model->execute(reviewedPlan(*model));
    const ExecutionReport report = awaitReport(*model);
    ASSERT_EQ(statuses(report), (std::vector<ItemStatus>{ItemStatus::succeeded, ItemStatus::succeeded}));
    model.reset();

    ASSERT_TRUE(killPutBackAtItsClaim());
    const ItemResult& killed = report.items[0];
    const ItemResult& other = report.items[1];
    const std::string killedPlace = killed.item.target.path.value_or("");
    const std::string otherPlace = other.item.target.path.value_or("");
    ASSERT_TRUE(pathExists(killedPlace)) << "no claim was left";
    EXPECT_EQ(readFile(killedPlace), "");
    writeFile(otherPlace, "");

    const auto restarted = makeModel();
    EXPECT_FALSE(restarted->isCheckingLeftRecords());
    EXPECT_FALSE(pathExists(killedPlace));
    EXPECT_EQ(restored(*restarted, killed, std::nullopt),
              RestoreResult::success(QString::fromStdString(killedPlace)));
    EXPECT_EQ(readFile(killedPlace), "cache of " + FS::lastPathComponent(killedPlace));
    EXPECT_EQ(restored(*restarted, other, std::nullopt), std::nullopt);
    EXPECT_EQ(readFile(otherPlace), "");
    for (const std::string& name : FS::contentsOfDirectory(env.dataFolder)) {
        EXPECT_FALSE(name.starts_with(restore_claims::kFilePrefix)) << name;
    }
}

// The home is a link to another disk and its cache home a link to a third, as the application gets
// them from $HOME: the run's safety policy sees the folders as the scan saw them, so the cache the
// review offers is cleaned, and a key store stays protected even in a session that says otherwise.
TEST_F(CleanupTest, OnALinkedHomeTheRunCleansWhatTheScanOffersAndNothingProtected) {
    const test::DefaultXdgFolders defaults;
    const std::string real = env.dir / "disk/home";
    const std::string cache = env.dir / "disk/cache";
    makeDirs(env.dir / "disk");
    ASSERT_EQ(::rename(env.home.c_str(), real.c_str()), 0);
    makeLink(real, env.home);
    makeLink(cache, real + "/.cache");
    writeFile(cache + "/pip/wheels/a.whl", "pip");
    writeFile(real + "/.gnupg/private-keys.bin", "key");
    env.rules = RuleBook::load();
    env.trasher = std::make_shared<SystemTrasher>(env.home + "/.local/share");

    DiskScanner scanner = appScanner(DefaultAdapters::all(), env.rules, env.processes, env.home);
    scanner.runner = noToolRunner();
    // Every file counts as a large one.
    ScanSession session = scanner.scan(appScanOptions({env.home}, 0), {}, nullptr, {});
    const std::string pipID = "packages.cache:" + cache + "/pip";
    const std::string keysID = "files.large:" + real + "/.gnupg/private-keys.bin";
    std::vector<Finding> findings;
    for (Finding& finding : session.findings) {
        if (finding.id == pipID) {
            EXPECT_TRUE(finding.isCleanable());
            findings.push_back(std::move(finding));
        } else if (finding.id == keysID) {
            // As a session stored by a program that took it for an ordinary large file.
            EXPECT_FALSE(finding.isCleanable());
            finding.operation = OperationKind::moveToTrash;
            finding.uncertainty.clear();
            findings.push_back(std::move(finding));
        }
    }
    ASSERT_EQ(findings.size(), 2u);
    session.findings = std::move(findings);
    store(app::AppStores::kSettingsFileName, configuredSettings());
    store(app::AppStores::kSessionFileName, session);
    const auto model = makeModel();
    model->setSelection(model->visibleFindings(), true);

    model->execute(reviewedPlan(*model));
    std::vector<std::string> outcomes;
    for (const ItemResult& result : awaitReport(*model).items) {
        outcomes.push_back(result.item.findingID + " " + std::string(storedText(result.status)) + " " +
                           (result.reason ? describe(*result.reason) : ""));
    }
    EXPECT_EQ(outcomes, (std::vector<std::string>{
                            pipID + " succeeded ",
                            keysID + " skipped policy.denied.protectedSubtree|" + real + "/.gnupg"}));
    EXPECT_FALSE(pathExists(cache + "/pip"));
    EXPECT_EQ(readFile(real + "/.gnupg/private-keys.bin"), "key");
}

// The package caches of npm and Gradle kept on a data disk by links from the home (npm's through a
// second link): the review offers them by their real paths, the run cleans them and they go back.
TEST_F(CleanupTest, LinkedToolFoldersAreCleanedWhereTheyLeadAndPutBack) {
    const test::DefaultXdgFolders defaults;
    const std::string disk = env.dir / "disk";
    makeLinkedToolFolders(env.home, disk);
    env.rules = RuleBook::load();
    env.trasher = std::make_shared<SystemTrasher>(env.home + "/.local/share");

    DiskScanner scanner = appScanner(DefaultAdapters::all(), env.rules, env.processes, env.home);
    scanner.runner = noToolRunner();
    ScanSession session = scanner.scan(appScanOptions({env.home}, 50), {}, nullptr, {});
    std::erase_if(session.findings, [](const Finding& finding) { return !finding.isCleanable(); });
    store(app::AppStores::kSettingsFileName, configuredSettings());
    store(app::AppStores::kSessionFileName, session);
    const auto model = makeModel();
    model->setSelection(model->visibleFindings(), true);

    model->execute(reviewedPlan(*model));
    const ExecutionReport report = awaitReport(*model);
    std::set<std::string> outcomes;
    for (const ItemResult& result : report.items) {
        outcomes.insert(result.item.target.path.value_or("") + " " + std::string(storedText(result.status)));
    }
    EXPECT_EQ(outcomes,
              (std::set<std::string>{disk + "/npm/_cacache succeeded", disk + "/gradle/caches succeeded"}));
    EXPECT_FALSE(pathExists(disk + "/npm/_cacache"));
    for (const ItemResult& result : report.items) {
        const QString path = QString::fromStdString(result.item.target.path.value_or(""));
        EXPECT_EQ(restored(*model, result, std::nullopt), RestoreResult::success(path));
    }
    EXPECT_EQ(readFile(disk + "/npm/_cacache/index"), "npm");
    EXPECT_EQ(readFile(disk + "/gradle/caches/modules/a.jar"), "gradle");
}

class RestoreTest : public CleanupTest {
protected:
    /// Runs a plan of one file through the real Trash and returns its item result.
    [[nodiscard]] ItemResult trashedItem(AppModel& model) {
        model.execute(reviewedPlan(model));
        const ExecutionReport report = awaitReport(model);
        EXPECT_EQ(report.items.size(), 1u);
        return report.items.empty() ? ItemResult{} : report.items.front();
    }
};

TEST_F(RestoreTest, ATakenPlaceOrMissingFolderAsksAgainAndAFreePlaceSucceeds) {
    const auto model = modelWithFiles({"a"});
    const ItemResult item = trashedItem(*model);
    ASSERT_TRUE(item.trashedPath);
    writeFile(work + "/a", "a new file in its place");
    const int historySaves = env.counts->savesOf(HistoryLog::fileName.data());

    // The page's panel opens in the item's folder when it is there, else in the nearest folder above.
    EXPECT_EQ(restoreAnswer(*model, item, std::nullopt), (app::RestoreAnswer{std::nullopt, work}));
    EXPECT_EQ(restoreAnswer(*model, item, env.home + "/missing/deeper/a"),
              (app::RestoreAnswer{std::nullopt, env.home}));
    EXPECT_EQ(env.counts->savesOf(HistoryLog::fileName.data()), historySaves);
    EXPECT_EQ(readFile(work + "/a"), "a new file in its place");

    const std::string chosen = env.home + "/a restored";
    EXPECT_EQ(restored(*model, item, chosen), RestoreResult::success(QString::fromStdString(chosen)));
    EXPECT_EQ(readFile(chosen), "cache of a");
    EXPECT_EQ(model->history().restored.at(item.item.id), chosen);
    EXPECT_EQ(historyOnDisk().restored.at(item.item.id), chosen);

    // Nothing is left in the Trash to put back a second time; the first place is kept.
    EXPECT_EQ(restored(*model, item, std::nullopt),
              RestoreResult::failure(app::L10n::text(QStringLiteral("history.restore.notInTrash"))));
    EXPECT_EQ(model->history().restored.at(item.item.id), chosen);
}

// A put back still under way when the model goes (a quit right after the click): the model waits for
// it, a moment at most, and the history saved on the disk notes where the item went; no answer reaches
// the page that is gone.
TEST_F(RestoreTest, APutBackUnderWayWhenTheModelGoesIsStillNoted) {
    auto model = modelWithFiles({"a"});
    const ItemResult item = trashedItem(*model);
    auto answered = std::make_shared<bool>(false);
    model->restore(item, std::nullopt, [answered](const app::RestoreAnswer&) { *answered = true; });
    model.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(*answered);
    EXPECT_EQ(readFile(work + "/a"), "cache of a");
    EXPECT_EQ(historyOnDisk().restored.at(item.item.id), work + "/a");
    EXPECT_EQ(makeModel()->history().restored.at(item.item.id), work + "/a");
}

TEST_F(RestoreTest, AChosenPlaceBehindALinkGoesToTheLinkedFolder) {
    const auto model = modelWithFiles({"a"});
    const ItemResult item = trashedItem(*model);
    makeDirs(env.home + "/real desktop");
    makeLink(env.home + "/real desktop", env.home + "/Desktop");

    const std::string expected = *FS::canonicalPath(env.home + "/real desktop") + "/a";
    EXPECT_EQ(restored(*model, item, env.home + "/Desktop/a"),
              RestoreResult::success(QString::fromStdString(expected)));
    EXPECT_EQ(readFile(expected), "cache of a");
}

TEST_F(RestoreTest, AForgedHistoryPutsNothingBack) {
    const auto notInTrash =
        RestoreResult::failure(app::L10n::text(QStringLiteral("history.restore.notInTrash")));
    ExecutionReport report;
    report.planID = Uuid::random();
    report.startedAt = report.finishedAt = env.now;
    report.items = forgedResults(work + "/b", env.home, env.dir.path());
    HistoryLog history;
    history.reports = {report};
    store(std::string(HistoryLog::fileName), history);
    const std::string elsewhere = *report.items[2].trashedPath;

    const auto model = makeModel();
    ASSERT_EQ(model->history(), history);
    makeDirs(env.home + "/chosen");
    for (const ItemResult& forged : model->history().reports.front().items) {
        SCOPED_TRACE(*forged.trashedPath);
        EXPECT_EQ(restored(*model, forged, std::nullopt), notInTrash);
        EXPECT_EQ(restored(*model, forged, env.home + "/chosen/b"), notInTrash);
        EXPECT_TRUE(pathExists(*forged.trashedPath));
    }
    EXPECT_FALSE(pathExists(work + "/b"));
    EXPECT_TRUE(FS::contentsOfDirectory(env.home + "/chosen").empty());
    EXPECT_EQ(readFile(elsewhere), "trashed from elsewhere");
    EXPECT_TRUE(model->history().restored.empty());
}

TEST_F(RestoreTest, AnItemThatWasNeverMovedCannotBePutBack) {
    const auto model = modelWithFiles({"a"});
    ItemResult item = trashedItem(*model);
    const auto unavailable =
        RestoreResult::failure(app::L10n::text(QStringLiteral("history.restore.unavailable")));
    ASSERT_NE(unavailable.text, "history.restore.unavailable");

    item.trashedPath.reset();
    EXPECT_EQ(restored(*model, item, std::nullopt), unavailable);
    EXPECT_EQ(restored(*model, item, env.home + "/b"), unavailable);
    EXPECT_TRUE(model->history().restored.empty());
}

}  // namespace
}  // namespace tovra::test
