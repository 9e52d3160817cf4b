/*
 * Drives the model's monitor tick by hand over a fake environment, whose disk reading and clock
 * each test sets before a tick. The fixture stores the settings before the model is made, so the
 * model starts from them, and the tests then check what a tick posts, saves and starts. A low disk
 * is announced once, and a stored disarmed state with its time then holds back further alerts. A
 * daily scan stamps its start in the stored settings before it begins, and the next one needs more
 * than a day since that stamp.
 */
#include <QSignalSpy>

#include <chrono>

#include "app/model/DiskMonitor.hpp"
#include "app/model/support/ModelFixture.hpp"

namespace tovra::test {
namespace {

using app::AppModel;
using std::chrono::seconds;

/// A disk of 500 GB with 5 GB free: low by the default limits (90 % used, 10 GB free).
DiskMetrics lowDisk(Date at) {
    return diskReading(500'000'000'000, 5'000'000'000, at);
}

class MonitorTest : public ModelFixture {
protected:
    /// A model started on a readable disk that is not low, with the settings of `adjust`.
    template <class Adjust>
    std::unique_ptr<AppModel> modelWith(Adjust adjust) {
        // Configured settings come first, then notifications on, and the test's `adjust` runs
        // last, so a test can still switch notifications off again.
        AppSettings settings = configuredSettings();
        settings.notificationsEnabled = true;
        adjust(settings);
        // Stored before makeModel so that the model loads these settings at start-up rather than
        // its defaults.
        store(app::AppStores::kSettingsFileName, settings);
        return makeModel();
    }

    [[nodiscard]] AppSettings settingsOnDisk() const {
        // Reads the file itself rather than asking the model, so a test sees what was really
        // written; value() throws when the file cannot be loaded, which fails the test.
        return JSONFileStore<AppSettings>(env.dataFolder + "/settings.json").load().value();
    }

    // A running count for the fixture's environment; tests compare it with a count taken just
    // before the step they check.
    int settingsSaves() const { return env.counts->savesOf(app::AppStores::kSettingsFileName); }
};

TEST_F(MonitorTest, ALowDiskIsAnnouncedOnceAndTheDisarmedStateSaved) {
    const auto model = modelWith([](AppSettings&) {});
    // Taken after construction so that saves made during start-up are left out of the count.
    const int savesBefore = settingsSaves();
    EXPECT_FALSE(model->isDiskLow());

    env.disk = lowDisk(env.now);
    model->monitorTick();

    EXPECT_TRUE(model->isDiskLow());
    ASSERT_EQ(env.notifier->posted.size(), 1u);
    EXPECT_EQ(env.notifier->posted.front(), app::lowDiskNotification(*env.disk));
    EXPECT_TRUE(env.notifier->posted.front().body.contains(QStringLiteral("5 GB")));
    // Not armed, stamped with the time of the tick that fired.
    const DiskAlertState disarmed{false, env.now};
    EXPECT_EQ(model->settings().alertState, disarmed);
    EXPECT_EQ(settingsOnDisk().alertState, disarmed);
    // Firing the alert costs exactly one settings save.
    EXPECT_EQ(settingsSaves(), savesBefore + 1);

    // Five minutes later, still low: nothing new, nothing saved.
    env.now += seconds(300);
    env.disk = lowDisk(env.now);
    model->monitorTick();
    EXPECT_EQ(env.notifier->posted.size(), 1u);
    EXPECT_EQ(settingsSaves(), savesBefore + 1);
}

TEST_F(MonitorTest, WithNotificationsOffTheAlertStillCounts) {
    const auto model = modelWith([](AppSettings& settings) { settings.notificationsEnabled = false; });

    env.disk = lowDisk(env.now);
    model->monitorTick();

    // Nothing is posted, yet the disarmed state is stored just as if it had been, so switching
    // notifications on later brings no late alert.
    EXPECT_TRUE(env.notifier->posted.empty());
    EXPECT_EQ(settingsOnDisk().alertState, (DiskAlertState{false, env.now}));

    // Switched on again within the cooldown: still nothing.
    AppSettings settings = model->settings();
    settings.notificationsEnabled = true;
    model->setSettings(settings);
    // Only the clock moves; the disk still gives the low reading from above.
    env.now += seconds(600);
    model->monitorTick();
    EXPECT_TRUE(env.notifier->posted.empty());
}

TEST_F(MonitorTest, AnUnreadableDiskChangesNothing) {
    const auto model = modelWith([](AppSettings& settings) { settings.dailyScan = true; });
    // With dailyScan on and no stored last scan, the start-up tick begins a scan, which is let go
    // and waited out before the baseline is taken.
    ASSERT_TRUE(env.scans->waitUntilRunning()) << "the start-up tick's daily scan";
    env.scans->release();
    ASSERT_TRUE(waitFor(*model, &AppModel::scanStateChanged));
    const auto disk = model->disk();
    const int savesBefore = settingsSaves();

    // Leaves no reading, as a disk that cannot be read.
    env.disk.reset();
    // 86'401 s is one second past a day, so a daily scan is due; the idle state asserted below
    // shows that an unreadable disk stops the tick before it starts one.
    env.now += seconds(86'401);
    model->monitorTick();

    EXPECT_EQ(model->disk(), disk);
    EXPECT_EQ(settingsSaves(), savesBefore);
    EXPECT_EQ(model->scanState(), idle());
}

TEST_F(MonitorTest, TheDailyScanIsStoredBeforeItStartsAndWaitsMoreThanADay) {
    const auto model = modelWith([](AppSettings&) {});
    // Each entry is the lastDailyScan found in the file at the moment the state turns to scanning,
    // which shows that the date is written before the scan runs.
    std::vector<std::optional<Date>> storedAtStart;
    QObject::connect(model.get(), &AppModel::scanStateChanged, [&] {
        if (isScanning(model->scanState())) {
            storedAtStart.push_back(settingsOnDisk().lastDailyScan);
        }
    });
    // Waits until the fake runner is inside its run, lets it return, and waits for the state
    // change that marks the finish.
    const auto finishScan = [&] {
        ASSERT_TRUE(env.scans->waitUntilRunning());
        env.scans->release();
        ASSERT_TRUE(waitFor(*model, &AppModel::scanStateChanged));
    };

    AppSettings settings = model->settings();
    settings.dailyScan = true;
    model->setSettings(settings);
    const Date first = env.now;
    model->monitorTick();
    // One scan started, and the file already held its start time `first`.
    ASSERT_EQ(storedAtStart, std::vector<std::optional<Date>>{first});
    EXPECT_EQ(model->settings().lastDailyScan, first);

    // While that scan runs, a due tick starts none.
    env.now = first + seconds(86'401);
    // Due by the clock, but a scan is still running, so the tick starts none.
    model->monitorTick();
    finishScan();
    EXPECT_EQ(storedAtStart.size(), 1u);

    // first + 86'400 s is exactly a day; the rule asks for strictly more.
    env.now = first + seconds(86'400);
    model->monitorTick();
    EXPECT_EQ(model->scanState(), idle()) << "exactly a day is not enough";

    env.now = first + seconds(86'401);
    model->monitorTick();
    ASSERT_EQ(storedAtStart.size(), 2u);
    // The second scan stores its own start, first + 86'401 s.
    EXPECT_EQ(storedAtStart.back(), env.now);
    finishScan();
    EXPECT_EQ(env.scans->runs(), 2);
}

TEST_F(MonitorTest, NoDailyScanBeforeOnboardingOrWithALastScanInTheFuture) {
    const auto model = modelWith([this](AppSettings& settings) {
        settings.dailyScan = true;
        settings.onboardingCompleted = false;
        // A last scan stamped an hour after the fake clock's time.
        settings.lastDailyScan = env.now + seconds(3'600);
    });
    // With onboarding not completed, the tick starts nothing.
    model->monitorTick();
    EXPECT_EQ(model->scanState(), idle());

    AppSettings settings = model->settings();
    settings.onboardingCompleted = true;
    model->setSettings(settings);
    // Now is start + 24 h, but the stamp is start + 1 h, so only 23 h have passed since it.
    env.now += seconds(86'400);
    model->monitorTick();
    EXPECT_EQ(model->scanState(), idle()) << "a day after a date an hour ahead is not yet a day after it";
}

}  // namespace
}  // namespace tovra::test
