// The model when no thread can be made for its work (the user's limit of processes is reached): each
// piece of work says so and leaves nothing pending, and the model goes on; once threads can be made
// again, each works. The limit is real: the test's own process, run apart, is held to it.

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

#include "TovraCore/execution/RunJournal.hpp"
#include "TovraCore/platform/FS.hpp"
#include "app/model/ModelWorker.hpp"
#include "support/OwnDevice.hpp"
#include "support/ThreadLimit.hpp"
#include "tests/app/model/support/ModelFixture.hpp"

namespace tovra::test {
namespace {

using app::ExecutionFinished;
using app::ExecutionReviewing;

constexpr int kThreadsWaitMs = 10'000;

class ThreadsTest : public ModelFixture {
protected:
    ThreadsTest() {
        makeDirs(work);
        env.rules = testRuleBook();
    }

    /// A stored session of the files `names` of the work folder, each a cache finding.
    void storeSession(const std::vector<std::string>& names) {
        std::vector<Finding> findings;
        for (const std::string& name : names) {
            const std::string path = work + "/" + name;
            writeFile(path, "cache of " + name);
            Finding finding =
                sampleFinding(std::string(rule_id::cache) + ":" + path, FindingCategory::appCache);
            finding.ruleID = rule_id::cache;
            finding.targets = {Target::forPath(path, FS::identity(path))};
            findings.push_back(finding);
        }
        ScanSession session = sampleSession(std::move(findings), env.rules.version);
        session.roots = {work};
        store(app::AppStores::kSettingsFileName, configuredSettings());
        store(app::AppStores::kSessionFileName, session);
    }

    /// Selects every finding of `model` and runs their plan; the run's report (empty when none came).
    [[nodiscard]] static ExecutionReport runAll(app::AppModel& model) {
        model.setSelection(model.visibleFindings(), true);
        model.buildPlan();
        const auto* reviewing = std::get_if<ExecutionReviewing>(&model.execution());
        if (reviewing == nullptr) {
            return {};
        }
        model.execute(reviewing->plan);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return std::holds_alternative<ExecutionFinished>(model.execution()); }, kThreadsWaitMs));
        const auto* finished = std::get_if<ExecutionFinished>(&model.execution());
        return finished ? finished->report : ExecutionReport{};
    }

    const std::string work = env.home + "/work";
};

TEST_F(ThreadsTest, WorkThatGetsNoThreadIsToldAndWorksOnceThreadsCanBeMadeAgain) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "lowering the limit of processes and taking it back needs root";
    }
    if (!inOwnMountNamespace()) {
        expectToPassInOwnMountNamespace();
        return;
    }
    // One item already in the Trash, to be put back.
    storeSession({"trashed"});
    {
        const auto before = makeModel();
        ASSERT_EQ(runAll(*before).count(ItemStatus::succeeded), 1u);
    }
    storeSession({"a"});
    // Nothing may be looked at on the window's thread: every look needs a thread of its own.
    env.answersAtOnce = [](const std::string&) { return false; };
    env.scans->finishAtOnce(true);

    ThreadLimit limit;
    ASSERT_TRUE(limit.isInEffect()) << "the limit did not take";
    const int diskReads = env.diskReads;
    const auto model = makeModel();
    // The looks at the home, its disk and the login item did not start, and none is pending.
    EXPECT_TRUE(model->threadRefusals().looks);
    EXPECT_FALSE(model->isCheckingLoginItem());
    EXPECT_EQ(env.diskReads, diskReads);
    EXPECT_EQ(model->history().reports.size(), 1u);

    model->startScan();
    EXPECT_EQ(model->scanState(), idle());
    EXPECT_TRUE(model->threadRefusals().scan);
    EXPECT_EQ(env.scans->runs(), 0);

    model->setSelection(model->visibleFindings(), true);
    model->buildPlan();
    const CleanupPlan plan = std::get<ExecutionReviewing>(model->execution()).plan;
    model->execute(plan);
    const auto* refused = std::get_if<ExecutionReviewing>(&model->execution());
    ASSERT_NE(refused, nullptr) << "the run did not stay under review";
    EXPECT_EQ(refused->plan, plan);
    EXPECT_TRUE(refused->noThread);
    EXPECT_FALSE(refused->recordUnwritable);
    EXPECT_FALSE(model->isExecuting());
    EXPECT_TRUE(pathExists(work + "/a"));
    EXPECT_FALSE(pathExists(env.dataFolder + "/" + std::string(RunJournal::fileName)));

    const ItemResult trashed = model->history().reports.front().items.front();
    EXPECT_EQ(restored(*model, trashed, std::nullopt),
              app::RestoreResult::failure(app::L10n::text(QStringLiteral("history.restore.noThread"))));

    QSignalSpy loginItemSet(model.get(), &app::AppModel::launchAtLoginSet);
    model->setLaunchAtLogin(true);
    ASSERT_EQ(loginItemSet.count(), 1);
    EXPECT_FALSE(loginItemSet.front().front().toBool());
    EXPECT_FALSE(model->isCheckingLoginItem());
    EXPECT_FALSE(env.loginItem->registered);

    ASSERT_TRUE(limit.lift()) << "threads still cannot be made";
    // Each works now, and says no more that it could not start.
    model->startScan();
    EXPECT_FALSE(model->threadRefusals().scan);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->scanState() == idle() && env.scans->runs() == 1; },
                                kThreadsWaitMs))
        << "the scan did not run";

    model->refreshFullDiskAccess();
    EXPECT_FALSE(model->threadRefusals().looks);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->hasFullDiskAccess(); }, kThreadsWaitMs));

    loginItemSet.clear();
    model->setLaunchAtLogin(true);
    ASSERT_TRUE(loginItemSet.count() == 1 || loginItemSet.wait(kThreadsWaitMs));
    EXPECT_TRUE(loginItemSet.front().front().toBool());
    EXPECT_TRUE(env.loginItem->registered);

    EXPECT_EQ(restored(*model, trashed, std::nullopt),
              app::RestoreResult::success(QString::fromStdString(work + "/trashed")));
    storeSession({"b"});
    const auto later = makeModel();
    EXPECT_FALSE(later->threadRefusals().any());
    EXPECT_EQ(runAll(*later).count(ItemStatus::succeeded), 1u);
    EXPECT_FALSE(pathExists(work + "/b"));
}

// A look that gets no thread is not left pending: the next look of its kind starts.
TEST(OffThreadLook, ALookThatGetsNoThreadIsNotPendingAndTheNextOneStarts) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "lowering the limit of processes and taking it back needs root";
    }
    if (!inOwnMountNamespace()) {
        expectToPassInOwnMountNamespace();
        return;
    }
    QObject owner;
    const auto link = std::make_shared<app::ModelLink>(&owner);
    app::OffThreadLook look;
    int answer = 0;
    {
        ThreadLimit limit;
        ASSERT_TRUE(limit.isInEffect()) << "the limit did not take";
        EXPECT_EQ(look.start(
                      link, [] { return 1; }, [&answer](int given) { answer = given; }),
                  app::LookStart::noThread);
        EXPECT_FALSE(look.isPending());
    }
    ASSERT_EQ(look.start(
                  link, [] { return 2; }, [&answer](int given) { answer = given; }),
              app::LookStart::started);
    EXPECT_TRUE(look.isPending());
    EXPECT_EQ(look.start(
                  link, [] { return 3; }, [&answer](int given) { answer = given; }),
              app::LookStart::busy);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !look.isPending(); }, kThreadsWaitMs));
    EXPECT_EQ(answer, 2);
    link->cut();
}

}  // namespace
}  // namespace tovra::test
