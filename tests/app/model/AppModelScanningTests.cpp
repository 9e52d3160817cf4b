/*
 * Tests the model's scan cycle with a fake runner that holds each run until the test releases it.
 * startScan turns the settings of the moment into a request, runs a single scan on another thread
 * and reports progress; the finish replaces and saves the session, and the selection and overrides
 * shrink to what it allows. Cancelling, or destroying the model, stops the running scan. A scan
 * stuck in the kernel on a silent share is left behind, so the view and the model can move on
 * without it.
 */
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

#include <chrono>
#include <latch>
#include <memory>
#include <utility>

#include "TovraCore/platform/FS.hpp"
#include "app/model/support/ModelFixture.hpp"
#include "support/FileFixtures.hpp"
#include "support/OwnDevice.hpp"
#include "support/Shares.hpp"

namespace tovra::test {
namespace {

using app::AppModel;

class ScanningTest : public ModelFixture {
protected:
    /// Runs one scan that returns `session` and waits for its finish.
    void scanTo(AppModel& model, ScanSession session) {
        // The fake returns this session from its next run.
        env.scans->prepareSession(std::move(session));
        model.startScan();
        // The runner is inside its run once this returns, so the release below has a run to let
        // go.
        ASSERT_TRUE(env.scans->waitUntilRunning());
        env.scans->release();
        // sessionChanged marks the finish, after which the new session is in place.
        ASSERT_TRUE(waitFor(model, &AppModel::sessionChanged));
    }
};

TEST_F(ScanningTest, AScanTakesTheSettingsOfTheMomentAndRunsOneAtATime) {
    makeDirs(env.home + "/real");
    // The roots below are a link to "real", a missing folder and "real" itself, so the test can
    // show the request keeps them just as chosen.
    makeLink(env.home + "/real", env.home + "/link");
    AppSettings settings = configuredSettings();
    settings.selectedRoots = {env.home + "/link", env.home + "/gone", env.home + "/real"};
    // 250 MB reaches the request as 250'000'000 bytes.
    settings.largeFileThresholdMB = 250;
    settings.protectedEntries = {ProtectedEntry{ProtectedEntry::Kind::category, "nodeModules", env.now}};
    store(app::AppStores::kSettingsFileName, settings);
    env.rules = sampleRules(7);
    const auto model = makeModel();
    QSignalSpy stateChanged(model.get(), &AppModel::scanStateChanged);

    model->startScan();
    // The state is scanning already when startScan returns, before the worker runs.
    EXPECT_EQ(model->scanState(), scanning(0, 11));
    ASSERT_TRUE(env.scans->waitUntilRunning());
    // A second start while one runs is ignored: one state change and, below, one request.
    model->startScan();
    EXPECT_EQ(model->scanState(), scanning(0, 11));
    EXPECT_EQ(stateChanged.count(), 1);

    // Settings changed now reach only the next scan.
    AppSettings later = model->settings();
    later.largeFileThresholdMB = 1;
    // Changed after the request was taken, so the request below still holds 250.
    model->setSettings(later);

    const auto requests = env.scans->requests();
    ASSERT_EQ(requests.size(), 1u);
    // As chosen: the scan resolves them on its own thread, never the window's.
    EXPECT_EQ(requests[0].options.selectedRoots, settings.selectedRoots);
    EXPECT_EQ(requests[0].options.largeFileThreshold, 250'000'000);
    EXPECT_EQ(requests[0].options.installerThreshold, 50'000'000);
    EXPECT_FALSE(requests[0].options.includeExternalVolumes);
    EXPECT_EQ(requests[0].protectedEntries, settings.protectedEntries);
    EXPECT_EQ(requests[0].rules, env.rules);
    EXPECT_EQ(requests[0].home, env.home);

    env.scans->release();
    ASSERT_TRUE(waitFor(*model, &AppModel::sessionChanged));
    EXPECT_EQ(env.scans->runs(), 1);
}

TEST_F(ScanningTest, ProgressMovesTheStateUntilTheFinishAndNotAfter) {
    const auto model = makeModel();
    model->startScan();
    ASSERT_TRUE(env.scans->waitUntilRunning());

    // The model takes the progress asynchronously, hence the wait for the state change.
    ASSERT_TRUE(env.scans->report(3, 11));
    ASSERT_TRUE(waitFor(*model, &AppModel::scanStateChanged));
    EXPECT_EQ(model->scanState(), scanning(3, 11));

    env.scans->release();
    ASSERT_TRUE(waitFor(*model, &AppModel::sessionChanged));
    EXPECT_EQ(model->scanState(), idle());

    QSignalSpy stateChanged(model.get(), &AppModel::scanStateChanged);
    // Progress arriving after the finish must leave the state alone and announce nothing.
    env.scans->reportLate(5, 11);
    // Delivers anything posted before the checks run.
    QCoreApplication::processEvents();
    EXPECT_EQ(model->scanState(), idle());
    EXPECT_EQ(stateChanged.count(), 0);
}

TEST_F(ScanningTest, TheNewSessionReplacesAndIsSavedAndTheDiskComesOnlyFromASessionWithOne) {
    const auto model = modelWithSession({sampleFinding("old")});
    // The disk read at start-up.
    const auto startDisk = model->disk();

    ScanSession withoutDisk = sampleSession({sampleFinding("new")});
    scanTo(*model, withoutDisk);
    EXPECT_EQ(model->session(), withoutDisk);
    // A session without a disk reading leaves the model's disk as it was.
    EXPECT_EQ(model->disk(), startDisk);
    EXPECT_EQ(JSONFileStore<ScanSession>(env.dataFolder + "/last-scan.json").load(), withoutDisk);

    ScanSession withDisk = sampleSession({});
    withDisk.disk = diskReading(9'000, 1'000, env.now);
    scanTo(*model, withDisk);
    EXPECT_EQ(model->disk(), withDisk.disk);
    // Each finished scan saves the session once.
    EXPECT_EQ(env.counts->savesOf(app::AppStores::kSessionFileName), 2);
}

TEST_F(ScanningTest, ACancelledScanEndsThroughTheFinishAndIsKept) {
    const auto model = modelWithSession({sampleFinding("old")});
    env.scans->prepareSession(sampleSession({sampleFinding("partial")}));
    model->cancelScan();  // nothing running: nothing happens
    model->startScan();
    ASSERT_TRUE(env.scans->waitUntilRunning());

    // The runner sees the stop and still returns its partial session, which arrives through the
    // normal finish.
    model->cancelScan();
    ASSERT_TRUE(waitFor(*model, &AppModel::sessionChanged));

    EXPECT_TRUE(env.scans->lastScanStopped());
    ASSERT_TRUE(model->session().has_value());
    EXPECT_TRUE(model->session()->cancelled);
    EXPECT_EQ(idsOf(model->session()->findings), std::vector<std::string>{"partial"});
    EXPECT_EQ(model->scanState(), idle());
    const auto saved = JSONFileStore<ScanSession>(env.dataFolder + "/last-scan.json").load();
    ASSERT_TRUE(saved.has_value());
    // The cancelled flag survives the save.
    EXPECT_TRUE(saved->cancelled);
}

TEST_F(ScanningTest, SelectionAndOverridesShrinkToWhatTheNewSessionAllows) {
    // Findings of unknown data class that still allow manual trash; unlocking one also selects it,
    // as the count of six below shows.
    const auto unlockable = [](const std::string& id) {
        Finding finding = sampleFinding(id);
        finding.dataClass = DataClass::unknown;
        finding.manualTrashAllowed = true;
        return finding;
    };
    const auto model =
        modelWithSession({sampleFinding("gone"), sampleFinding("inUse"), sampleFinding("kept"),
                          sampleFinding("nowUnknown"), unlockable("unlocked"), unlockable("ruleChanged")});
    for (const char* id : {"gone", "inUse", "kept", "nowUnknown"}) {
        model->toggleSelection(*model->finding(id));
    }
    model->unlockManualCleanup(*model->finding("unlocked"));
    model->unlockManualCleanup(*model->finding("ruleChanged"));
    ASSERT_EQ(model->selection().size(), 6u);

    // In the new session "gone" is absent, "inUse" is now in use, "nowUnknown" has an unknown
    // class without an override, and "ruleChanged" no longer allows manual trash.
    Finding inUse = sampleFinding("inUse");
    inUse.protection = ProtectionState::inUse;
    Finding nowUnknown = sampleFinding("nowUnknown");
    nowUnknown.dataClass = DataClass::unknown;
    Finding ruleChanged = unlockable("ruleChanged");
    ruleChanged.manualTrashAllowed = false;
    scanTo(*model,
           sampleSession({inUse, sampleFinding("kept"), nowUnknown, unlockable("unlocked"), ruleChanged}));

    // Only "unlocked" keeps its override, since "ruleChanged" lost manualTrashAllowed.
    EXPECT_EQ(model->manualOverrides(), (app::FindingIDs{"unlocked"}));
    // Of the six that were selected, only "kept" and "unlocked" stay.
    EXPECT_EQ(model->selection(), (app::FindingIDs{"kept", "unlocked"}));
}

TEST_F(ScanningTest, DestroyingTheModelMidScanStopsItPromptly) {
    auto model = makeModel();
    model->startScan();
    ASSERT_TRUE(env.scans->waitUntilRunning());

    const auto start = std::chrono::steady_clock::now();
    // Destroying the model has to stop the scan and return within two seconds.
    model.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(env.scans->lastScanStopped());
    // The finish it queued is dropped with the model.
    QCoreApplication::processEvents();
}

/// A scan whose walk comes upon a folder of a share that stopped answering: it waits in the kernel for
/// as long as the share is silent, where no stop reaches it.
class HeldScanRunner final : public app::ScanRunner {
public:
    // `entered` is shared with the test, which waits on it to know the runner has begun.
    HeldScanRunner(std::string onTheShare, std::shared_ptr<std::latch> entered)
        : onTheShare_(std::move(onTheShare)), entered_(std::move(entered)) {}

    [[nodiscard]] std::int64_t adapterCount() const override { return 11; }
    [[nodiscard]] ScanSession run(const app::ScanRequest&, const Progress&, std::stop_token) override {
        // Counted down before the stat, so the test can cancel only once the runner is inside run.
        entered_->count_down();
        struct stat status {};
        (void)::stat(onTheShare_.c_str(), &status);
        ScanSession session = sampleSession({}, 1);
        session.roots = {onTheShare_};
        return session;
    }

private:
    std::string onTheShare_;
    std::shared_ptr<std::latch> entered_;
};

// A scan held by a share that fell silent (its server stopped): Stop ends it in the view at once and
// what it reports later is dropped; the next scan goes ahead, and the model goes without waiting for
// the held thread, which ends alone once the share answers. Nothing waited on the share until its
// watchdog.
TEST_F(ScanningTest, AScanHeldByAShareThatFellSilentEndsInTheViewAndLetsTheModelGo) {
    if (!canMountSilentShare() || !hasBindfs()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    // Mounts are made only inside a mount namespace of the test's own; elsewhere
    // expectToPassInOwnMountNamespace takes over and the test returns.
    if (!inOwnMountNamespace()) {
        expectToPassInOwnMountNamespace();
        return;
    }
    makeDirs(env.dir / "share");
    writeFile(env.dir / "source/x", "x");
    AnsweringShare share(env.dir / "source", env.dir / "share");
    ASSERT_TRUE(share.isMounted());
    // Silent for 30 s, longer than the waits below.
    share.fallSilent(std::chrono::seconds(30));
    store(app::AppStores::kSettingsFileName, configuredSettings());
    app::AppEnvironment environment = env.make();
    const auto entered = std::make_shared<std::latch>(1);
    // `held` is true on the first call only, so the first scan gets the runner stuck on the share
    // and every later one gets a fake runner over env.scans.
    environment.makeScanRunner = [&, scans = env.scans,
                                  held = true]() mutable -> std::unique_ptr<app::ScanRunner> {
        if (std::exchange(held, false)) {
            return std::make_unique<HeldScanRunner>(env.dir / "share/x", entered);
        }
        return std::make_unique<FakeScanRunner>(scans);
    };
    auto model = std::make_unique<AppModel>(std::move(environment));

    model->startScan();
    // Cancels only once the held runner is inside run.
    entered->wait();
    model->cancelScan();
    // Within 3 s the view must show idle, while the worker thread is still blocked in stat.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->scanState() == idle(); }, 3'000))
        << "the stop did not end the scan in the view";

    ScanSession next = sampleSession({sampleFinding("after", FindingCategory::appCache)}, 1);
    // The fake finishes without waiting for a release.
    env.scans->finishAtOnce(true);
    env.scans->prepareSession(next);
    model->startScan();
    ASSERT_TRUE(waitFor(*model, &AppModel::sessionChanged));
    // The new scan's session is the one kept, not the held one.
    EXPECT_EQ(model->session(), next);
    EXPECT_EQ(model->scanState(), idle());

    model.reset();
    // Resetting the model does not wait on the held thread, which is counted as left behind.
    EXPECT_EQ(app::ModelWorker::leftBehind(), 1);
    // The share was never cut off, so nothing waited out its silence.
    EXPECT_FALSE(share.wasCutOff());
    share.answerAgain();
    // Once the share answers, the left-behind thread ends on its own within 10 s.
    EXPECT_TRUE(app::ModelWorker::waitForLeftBehind(std::chrono::seconds(10)));
}

}  // namespace
}  // namespace tovra::test
