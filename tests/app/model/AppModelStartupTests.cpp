/*
 * Checks what the model does while it is made and just after. That covers how first-start scan
 * folders are chosen and saved, how damaged stores are set aside and reported, when a stored
 * session leads to a rescan, how history is pruned and how the language is applied. It also covers
 * how looks at a home that does not answer at once run off the window's thread and arrive later.
 * The fake environment's stores count their saves, so "saved once" and "not saved" can be
 * asserted. Further down, ReadAheadStore is tested against an in-memory store that records the
 * thread of each load, and SidebarItem against its raw values.
 */
#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <filesystem>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "TovraCore/execution/RunJournal.hpp"
#include "TovraCore/platform/FS.hpp"
#include "app/model/support/ModelFixture.hpp"
#include "support/FileFixtures.hpp"
#include "support/OwnDevice.hpp"
#include "support/Shares.hpp"

namespace tovra::test {
namespace {

using app::AppModel;
using app::AppStores;
using app::SidebarItem;

using StartupTest = ModelFixture;

TEST_F(StartupTest, FirstStartFillsTheExistingUserFoldersAndSavesOnce) {
    env.makeUserFolders();
    // xdg-user-dirs points a folder it has not made at the home folder itself.
    UserFolders folders = UserFolders::defaultsFor(env.home);
    // Given with a trailing slash, it still counts as the home and is left out of the scan
    // folders.
    folders.documents = env.home + "/";
    folders.desktop = env.home + "/Desktop";
    folders.downloads = env.home + "/Downloads";
    env.userFolders = folders;

    const auto model = makeModel();

    EXPECT_EQ(model->settings().selectedRoots,
              (std::vector<std::string>{env.home + "/Desktop", env.home + "/Downloads"}));
    // A first start saves the filled-in settings exactly once.
    EXPECT_EQ(env.counts->savesOf(AppStores::kSettingsFileName), 1);
    const auto saved = JSONFileStore<AppSettings>(env.dataFolder + "/settings.json").load();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, model->settings());
    // Not onboarded yet, so no scan starts below.
    EXPECT_FALSE(model->settings().onboardingCompleted);
    EXPECT_EQ(model->session(), std::nullopt);
    EXPECT_EQ(model->sidebar(), SidebarItem::summary);
    EXPECT_TRUE(model->hasFullDiskAccess());
    EXPECT_EQ(model->disk(), env.disk);
    // The first monitor tick takes start-up's reading: the disk is read once.
    EXPECT_EQ(env.diskReads, 1);
    EXPECT_EQ(model->history(), HistoryLog::empty());

    // Runs whatever the start posted; still no scan.
    QCoreApplication::processEvents();
    EXPECT_EQ(env.scans->runs(), 0);
    EXPECT_EQ(model->scanState(), idle());
}

TEST_F(StartupTest, DefaultFoldersLeaveOutHomeRootAndMissingOnesAndMaySaveNone) {
    struct Row {
        const char* name;
        std::function<UserFolders(const std::string& home)> folders;
        std::vector<std::string> expected;
    };
    // Each row gives the user folders under a fresh home and the names expected as scan folders;
    // with every folder missing none is chosen, yet the settings are still saved once.
    const Row rows[] = {
        {"all missing", [](const std::string& home) { return UserFolders::defaultsFor(home); }, {}},
        {"root and a link to home",
         [](const std::string& home) {
             UserFolders folders = UserFolders::defaultsFor(home);
             // The root folder is never taken as a scan folder.
             folders.desktop = "/";
             makeDirs(home + "/Documents");
             folders.documents = home + "/Documents";
             // Downloads is a link back to the home, so it is the home itself and left out; only
             // the real Documents folder remains.
             makeLink(home, home + "/Downloads");
             return folders;
         },
         {"Documents"}},
    };
    for (const auto& row : rows) {
        // Each row needs its own home and data folder, so each gets a fresh environment instead of
        // env.
        FakeEnvironment fresh;
        fresh.userFolders = row.folders(fresh.home);
        const AppModel model(fresh.make());
        std::vector<std::string> expected;
        for (const auto& name : row.expected) {
            expected.push_back(fresh.home + "/" + name);
        }
        EXPECT_EQ(model.settings().selectedRoots, expected) << row.name;
        // One save even when the list is empty.
        EXPECT_EQ(fresh.counts->savesOf(AppStores::kSettingsFileName), 1) << row.name;
    }
}

// ~/Downloads linked onto a share whose server never answers, at the first start: the window's thread
// asks nothing of the share, so the model (and the window with it) starts at once, and the folder is
// a scan folder like the others, for the scan to ask with its deadline.
TEST_F(StartupTest, AUserFolderLinkedOntoAShareThatDoesNotAnswerHoldsNothingAtTheFirstStart) {
    if (!canMountSilentShare()) {
        GTEST_SKIP() << "needs root and /dev/fuse";
    }
    if (!inOwnMountNamespace()) {
        expectToPassInOwnMountNamespace();
        return;
    }
    makeDirs(env.home + "/Documents");
    makeDirs(env.dir / "share");
    // The home's Downloads is a link onto the silent share, so any look through it would block.
    makeLink(env.dir / "share/Downloads", env.home + "/Downloads");
    SilentShare share(env.dir / "share", std::chrono::seconds(10));
    ASSERT_TRUE(share.isMounted());

    // Reaching the next line at all shows that start-up touched nothing on the share.
    const auto model = makeModel();

    // The link is kept as a scan folder without being followed.
    EXPECT_EQ(model->settings().selectedRoots,
              (std::vector<std::string>{env.home + "/Documents", env.home + "/Downloads"}));
    // No wait went on until the share's cut-off.
    EXPECT_FALSE(share.wasCutOff());
}

// Where the home does not answer at once (it lies across a share), the model is ready before the
// access probe, the disk and the home's other paths are read: each is read off the window's thread
// and taken when it comes. A reading that comes after a newer one (a scan's) changes nothing, and no
// second reading starts while one is held.
TEST_F(StartupTest, LooksAtAHomeThatDoesNotAnswerAtOnceAreMadeOffTheWindowsThread) {
    store(AppStores::kSettingsFileName, configuredSettings());
    // No path answers at once, so every look is sent off the window's thread.
    env.answersAtOnce = [](const std::string&) { return false; };
    // Shared with lambdas that run on other threads; `threads` records where each look ran, under
    // `mutex`.
    struct Looks {
        std::mutex mutex;
        std::vector<std::thread::id> threads;
        std::atomic<int> diskReads = 0;
        std::latch firstDiskRead{1};
    };
    const auto looks = std::make_shared<Looks>();
    const auto seen = [looks] {
        const std::lock_guard lock(looks->mutex);
        looks->threads.push_back(std::this_thread::get_id());
    };
    // Three readings told apart by their free space: 900, 500 and 100 of 1'000.
    const DiskMetrics held = diskReading(1'000, 900, env.now);
    const DiskMetrics scanned = diskReading(1'000, 500, env.now);
    const DiskMetrics later = diskReading(1'000, 100, env.now);
    app::AppEnvironment environment = env.make();
    environment.probeAccess = [seen] {
        seen();
        return true;
    };
    environment.pathsShowing = [seen](const std::string& path) {
        seen();
        return std::vector<std::string>{path, "/srv/u"};
    };
    // The counter is atomic because reads may come from different threads; the first read blocks
    // on the latch until the test counts it down.
    environment.readDisk = [looks, seen, held, later] {
        seen();
        // The first reading is taken as it is now and answers only once released.
        if (++looks->diskReads == 1) {
            looks->firstDiskRead.wait();
            return std::optional<DiskMetrics>(held);
        }
        return std::optional<DiskMetrics>(later);
    };
    // Readings in the order the model took them.
    std::vector<std::optional<DiskMetrics>> taken;
    AppModel model(std::move(environment));
    // `taken` holds each reading in the order diskChanged announced it.
    QObject::connect(&model, &AppModel::diskChanged, [&] { taken.push_back(model.disk()); });

    // Right after construction nothing has come yet: no access, no disk, and the home only as
    // given.
    EXPECT_FALSE(model.hasFullDiskAccess());
    EXPECT_EQ(model.disk(), std::nullopt);
    EXPECT_EQ(model.homeForms(), std::vector<std::string>{env.home});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return model.hasFullDiskAccess() && model.homeForms().size() == 2; }, 5'000));
    EXPECT_EQ(model.homeForms(), (std::vector<std::string>{env.home, "/srv/u"}));

    // A scan's reading comes while the first is held; a tick meanwhile reads nothing more.
    ScanSession session = sampleSession({}, env.rules.version);
    session.disk = scanned;
    env.scans->prepareSession(session);
    // The scan finishes at once, bringing the 500 reading while the first disk read is still
    // blocked.
    env.scans->finishAtOnce(true);
    model.startScan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.scanState() == idle(); }, 5'000));
    // While a reading is held this tick must not start another, so diskReads stays at 1.
    model.monitorTick();
    // Releases the 900 reading, which is older than the scan's and must not replace it.
    looks->firstDiskRead.count_down();
    // Once the held reading has come, a tick reads again.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Keeps ticking until a fresh read brings the 100 reading.
            model.monitorTick();
            return model.disk() == later;
        },
        5'000));
    // Only the scan's reading and the later read were announced, never the held 900.
    EXPECT_EQ(taken, (std::vector<std::optional<DiskMetrics>>{scanned, later}));
    const std::lock_guard lock(looks->mutex);
    // Every look ran on a thread other than this one, which stands as the window's thread here.
    for (const std::thread::id thread : looks->threads) {
        EXPECT_NE(thread, std::this_thread::get_id());
    }
}

// A user folder that does not answer at once at the first start: the first scan folders are read off
// the window's thread, with the deadline, and saved when they come; a scan asked meanwhile starts with
// them. Folders the user chose before they came stay.
TEST_F(StartupTest, FirstScanFoldersThatDoNotAnswerAtOnceAreReadOffTheWindowsThread) {
    env.makeUserFolders();
    // Only Downloads is slow, so the default folders must be read off the window's thread.
    env.answersAtOnce = [this](const std::string& path) { return path != env.home + "/Downloads"; };
    const std::vector<std::string> defaults{env.home + "/Desktop", env.home + "/Documents",
                                            env.home + "/Downloads"};
    // Run twice: once with the user choosing folders before the slow read comes, once without.
    for (const bool chosenMeanwhile : {false, true}) {
        SCOPED_TRACE(chosenMeanwhile ? "chosen meanwhile" : "nothing chosen meanwhile");
        // Without stored settings each round is a first start.
        std::filesystem::remove(env.dataFolder + "/settings.json");
        const int savesBefore = env.counts->savesOf(AppStores::kSettingsFileName);
        const int scansBefore = env.scans->runs();
        auto read = std::make_shared<std::latch>(1);
        const std::thread::id window = std::this_thread::get_id();
        app::AppEnvironment environment = env.make();
        // Called on any thread but this one, it waits on the latch, so the folders arrive only
        // when the test allows.
        environment.userFolders = [read, window, home = env.home](FileSystemAnswers&) {
            if (std::this_thread::get_id() != window) {
                read->wait();
            }
            return UserFolders::defaultsFor(home);
        };
        AppModel model(std::move(environment));
        // Before the folders come there are no roots and no save.
        EXPECT_TRUE(model.settings().selectedRoots.empty());
        EXPECT_EQ(env.counts->savesOf(AppStores::kSettingsFileName), savesBefore);
        // A scan asked now waits for the folders rather than starting with none, so the state
        // stays idle.
        model.startScan();
        EXPECT_EQ(model.scanState(), idle());
        if (chosenMeanwhile) {
            AppSettings settings = model.settings();
            settings.selectedRoots = {env.home + "/Documents"};
            // Chosen before the read finishes; the defaults must not overwrite this choice.
            model.setSettings(settings);
        }
        const std::vector<std::string> expected =
            chosenMeanwhile ? std::vector<std::string>{env.home + "/Documents"} : defaults;
        // Lets the defaults arrive, be saved, and start the waiting scan.
        read->count_down();
        ASSERT_TRUE(QTest::qWaitFor([&] { return env.scans->runs() == scansBefore + 1; }, 5'000));
        EXPECT_EQ(model.settings().selectedRoots, expected);
        EXPECT_EQ(JSONFileStore<AppSettings>(env.dataFolder + "/settings.json")
                      .load()
                      .value_or(AppSettings{})
                      .selectedRoots,
                  expected);
        // The scan's request carries the same roots.
        EXPECT_EQ(env.scans->requests().back().options.selectedRoots, expected);
        env.scans->release();
        // Each round ends with the scan finished, so the next round starts from a quiet model.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.scanState() == idle(); }, 5'000));
    }
}

TEST_F(StartupTest, ConfiguredFoldersStayEvenWhenTheyAreGone) {
    AppSettings settings = configuredSettings();
    // Neither path exists; configured roots are kept as they are and nothing is saved.
    settings.selectedRoots = {env.home + "/gone", "/no/such/folder"};
    store(AppStores::kSettingsFileName, settings);

    const auto model = makeModel();

    EXPECT_EQ(model->settings(), settings);
    EXPECT_EQ(env.counts->savesOf(AppStores::kSettingsFileName), 0);
}

TEST_F(StartupTest, UnreadableSettingsGiveDefaultsAndAreKeptAside) {
    // Ends before its closing brace, so it cannot be read as settings.
    const std::string damaged = R"({"onboardingCompleted": "yes")";
    writeFile(env.dataFolder + "/settings.json", damaged);

    const auto model = makeModel();

    AppSettings expected = AppSettings::defaults();
    EXPECT_EQ(model->settings(), expected);
    std::vector<std::string> aside;
    // The damaged text is kept in a single file whose name starts with
    // "settings.json.unreadable-".
    for (const auto& name : FS::contentsOfDirectory(env.dataFolder)) {
        if (name.starts_with("settings.json.unreadable-")) {
            aside.push_back(name);
        }
    }
    ASSERT_EQ(aside.size(), 1u);
    // Kept exactly as written.
    EXPECT_EQ(readFile(env.dataFolder + "/" + aside.front()), damaged);
    // The defaults are written in place of the damaged file.
    EXPECT_EQ(JSONFileStore<AppSettings>(env.dataFolder + "/settings.json").load(), model->settings());
}

// Every damaged store is kept aside at start-up and named to the user, once: the next start, with
// nothing damaged, has nothing to tell.
TEST_F(StartupTest, DamagedStoresAreKeptAsideAtOnceAndTold) {
    // The four stores the model reads at start-up.
    const std::vector<std::string> names{app::AppStores::kSettingsFileName, app::AppStores::kSessionFileName,
                                         std::string(HistoryLog::fileName), std::string(RunJournal::fileName)};
    for (const std::string& name : names) {
        // Each file opens a JSON object and never closes it, so none can be read.
        writeFile(env.dataFolder + "/" + name, "{\"damaged\": " + name);
    }
    const auto model = makeModel();
    // Made after construction, so it counts only changes after start-up.
    QSignalSpy told(model.get(), &app::AppModel::setAsideFilesChanged);

    std::vector<std::string> toldNames;
    for (const app::SetAsideFile& file : model->setAsideFiles()) {
        toldNames.push_back(file.fileName);
        // keptAt is a full path in the data folder: the store's name, ".unreadable-", then a
        // suffix.
        EXPECT_TRUE(file.keptAt.starts_with(env.dataFolder + "/" + file.fileName + ".unreadable-")) << file.keptAt;
        EXPECT_EQ(readFile(file.keptAt), "{\"damaged\": " + file.fileName);
    }
    // Reported in the order the names are listed.
    EXPECT_EQ(toldNames, names);
    for (const std::string& name : names) {
        // Each store is either gone or rewritten; none still holds the damaged text.
        EXPECT_FALSE(pathExists(env.dataFolder + "/" + name) && readFile(env.dataFolder + "/" + name).starts_with("{\"damaged"))
            << name;
    }
    model->dismissSetAsideFiles();
    EXPECT_TRUE(model->setAsideFiles().empty());
    // Dismissing is announced once.
    EXPECT_EQ(told.count(), 1);
    // A second model over the rewritten stores has nothing to report.
    EXPECT_TRUE(makeModel()->setAsideFiles().empty());
}

TEST_F(StartupTest, StoredSessionRescansOnceOnlyUnderOtherRulesAfterOnboarding) {
    struct Row {
        const char* name;
        std::optional<std::int64_t> sessionVersion;
        std::int64_t rulesVersion;
        bool onboarded;
        bool scans;
    };
    // Per row: the stored session's rules version (none for no session), the current rules
    // version, whether onboarding is done, and whether a rescan must follow.
    const Row rows[] = {
        {"same rules", 3, 3, true, false},
        {"other rules", 3, 4, true, true},
        {"other rules, cancelled session", 4, 3, true, true},
        {"other rules before onboarding", 3, 4, false, false},
        {"no session", std::nullopt, 4, true, false},
    };
    for (const auto& row : rows) {
        FakeEnvironment fresh;
        fresh.rules = sampleRules(row.rulesVersion);
        AppSettings settings = configuredSettings();
        settings.selectedRoots = {fresh.home};
        settings.onboardingCompleted = row.onboarded;
        writeFile(fresh.dataFolder + "/settings.json", json::encodeDocument(settings).value());
        if (row.sessionVersion) {
            ScanSession session = sampleSession({sampleFinding("a")}, *row.sessionVersion);
            // The cancelled flag is taken from the row's name.
            session.cancelled = std::string_view(row.name).find("cancelled") != std::string_view::npos;
            writeFile(fresh.dataFolder + "/last-scan.json", json::encodeDocument(session).value());
        }

        AppModel model(fresh.make());
        // Nothing scans inside the constructor; the rescan starts only once events run.
        EXPECT_EQ(fresh.scans->runs(), 0) << row.name << ": not while starting";
        QCoreApplication::processEvents();
        if (row.scans) {
            EXPECT_EQ(model.scanState(), scanning(0, 11)) << row.name;
            ASSERT_TRUE(fresh.scans->waitUntilRunning()) << row.name;
            fresh.scans->release();
            ASSERT_TRUE(waitFor(model, &AppModel::sessionChanged)) << row.name;
            QCoreApplication::processEvents();
            // The rescan's own session leads to no second scan.
            EXPECT_EQ(fresh.scans->runs(), 1) << row.name;
        } else {
            EXPECT_EQ(model.scanState(), idle()) << row.name;
            EXPECT_EQ(fresh.scans->runs(), 0) << row.name;
        }
    }
}

TEST_F(StartupTest, HistoryIsPrunedWithTheRetentionButNotSaved) {
    const auto reportFinished = [this](std::chrono::hours ago) {
        ExecutionReport report;
        report.planID = Uuid::random();
        report.finishedAt = env.now - ago;
        report.startedAt = report.finishedAt - std::chrono::minutes(1);
        return report;
    };
    HistoryLog stored;
    // Reports finished 12 h and 30 h ago.
    stored.reports = {reportFinished(std::chrono::hours(12)), reportFinished(std::chrono::hours(30))};
    store(std::string(HistoryLog::fileName), stored);
    AppSettings settings = configuredSettings();
    settings.historyRetentionDays = 0;  // counts as one day
    store(AppStores::kSettingsFileName, settings);

    const auto model = makeModel();

    ASSERT_EQ(model->history().reports.size(), 1u);
    EXPECT_EQ(model->history().reports.front(), stored.reports.front());
    // Pruning changes only the model's copy; the stored log is not rewritten.
    EXPECT_EQ(env.counts->savesOf(std::string(HistoryLog::fileName)), 0);
}

TEST_F(StartupTest, StartupAppliesTheStoredLanguage) {
    AppSettings settings = configuredSettings();
    settings.language = AppLanguage::tr;
    store(AppStores::kSettingsFileName, settings);

    const auto model = makeModel();

    // The stored language is applied to L10n's locale and texts at start-up.
    EXPECT_EQ(app::L10n::locale().language(), QLocale::Turkish);
    EXPECT_EQ(app::L10n::text(QStringLiteral("time.justNow")), QStringLiteral("az önce"));
}

TEST_F(StartupTest, WithoutAccessOrDiskTheModelStillStarts) {
    env.access = false;
    env.disk.reset();
    const auto model = makeModel();
    EXPECT_FALSE(model->hasFullDiskAccess());
    EXPECT_EQ(model->disk(), std::nullopt);

    env.access = true;
    // 10 of 1'000 free.
    env.disk = diskReading(1'000, 10, env.now);
    QSignalSpy accessChanged(model.get(), &AppModel::hasFullDiskAccessChanged);
    QSignalSpy diskChanged(model.get(), &AppModel::diskChanged);
    // Access is read again only when asked, and the disk on the next tick.
    model->refreshFullDiskAccess();
    model->monitorTick();
    EXPECT_TRUE(model->hasFullDiskAccess());
    EXPECT_EQ(model->disk(), env.disk);
    // Each change is announced once.
    EXPECT_EQ(accessChanged.count(), 1);
    EXPECT_EQ(diskChanged.count(), 1);

    // An unreadable disk later keeps the last reading.
    env.disk.reset();
    // An unreadable disk keeps the last reading and announces nothing.
    model->monitorTick();
    EXPECT_EQ(model->disk(), diskReading(1'000, 10, env.now));
    EXPECT_EQ(diskChanged.count(), 1);
}

TEST_F(StartupTest, TheHomesFormsAreTheGivenPathThenTheRealOne) {
    const std::string given = env.home;
    EXPECT_EQ(makeModel()->homeForms(), std::vector<std::string>{given});
    // After linkHome the given home is a link, and its real path follows it.
    const std::string real = env.linkHome();
    EXPECT_EQ(makeModel()->homeForms(), (std::vector<std::string>{given, real}));
    // Without the user's folders and the mounts, the home as given.
    app::AppEnvironment bare = env.make();
    // Without these hooks only the home as given is known.
    bare.userFolders = nullptr;
    bare.pathsShowing = nullptr;
    EXPECT_EQ(AppModel(std::move(bare)).homeForms(), std::vector<std::string>{given});
}

TEST_F(StartupTest, TheHomesFormsHoldThePathsAMountShowsItAt) {
    // A home reached through a link, at "/data/home/u", that a mount also shows at "/srv/u".
    UserFolders folders = UserFolders::defaultsFor(env.home);
    // `resolved` holds the folders with their links followed.
    folders.resolved = UserFolders::defaultsFor("/data/home/u");
    env.userFolders = folders;
    std::vector<std::string> asked;
    env.pathsShowing = [&asked](const std::string& path) {
        asked.push_back(path);
        return std::vector<std::string>{"/data/home/u", "/srv/u"};
    };
    // The given path, the resolved one, then the mount's other path, with "/data/home/u" listed
    // once.
    EXPECT_EQ(makeModel()->homeForms(), (std::vector<std::string>{env.home, "/data/home/u", "/srv/u"}));
    // pathsShowing is asked only once, with the given home.
    EXPECT_EQ(asked, std::vector<std::string>{env.home});

    // A home kept on another disk and bind-mounted on $HOME, as this process's mounts show it.
    env.userFolders.reset();
    // This time the real mount table.
    env.pathsShowing = MountTable::pathsShowing;
    if (!canMakeBindMount()) {
        GTEST_SKIP() << "no bind mount can be made here (needs root)";
    }
    const std::string kept = env.homeToMount();
    // The model is made while the bind mount is in place; the forms leave the callback as text.
    const auto forms = runWithBindMount(kept, env.home, [&] {
        const auto model = makeModel();
        std::string lines;
        for (const std::string& form : model->homeForms()) {
            lines += form + "\n";
        }
        return lines;
    });
    // The home as given, then where it is kept.
    EXPECT_EQ(forms, env.home + "\n" + kept + "\n");
}

TEST_F(StartupTest, MonitorTicksOnItsTimer) {
    app::AppEnvironment environment = env.make();
    // A 10 ms interval, so the timer fires while waitFor runs the event loop.
    environment.monitorInterval = std::chrono::milliseconds(10);
    AppModel model(std::move(environment));
    // Set after construction, so only a timed tick can pick it up.
    env.disk = diskReading(2'000, 20, env.now);
    ASSERT_TRUE(waitFor(model, &AppModel::diskChanged));
    EXPECT_EQ(model.disk(), env.disk);
}

TEST_F(StartupTest, SettingsAreSavedOnEveryAssignmentAndAnnouncedOnChange) {
    store(AppStores::kSettingsFileName, configuredSettings());
    const auto model = makeModel();
    QSignalSpy changed(model.get(), &AppModel::settingsChanged);

    AppSettings settings = model->settings();
    settings.dailyScan = true;
    // The second assignment is the same as the first: both save, but only the first, which changed
    // something, is announced.
    model->setSettings(settings);
    model->setSettings(settings);

    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(env.counts->savesOf(AppStores::kSettingsFileName), 2);
    EXPECT_EQ(JSONFileStore<AppSettings>(env.dataFolder + "/settings.json").load(), settings);
}

TEST_F(StartupTest, ChoosingAnotherPageClearsTheFocus) {
    const auto model = makeModel();
    struct Row {
        std::optional<SidebarItem> from;
        std::optional<SidebarItem> to;
        bool keepsFocus;
    };
    // Per row: the page before, the page after, and whether the focus survives; it survives only
    // when the page stays the same, including no page.
    const Row rows[] = {
        {SidebarItem::summary, SidebarItem::summary, true},
        {SidebarItem::summary, SidebarItem::history, false},
        {SidebarItem::history, std::nullopt, false},
        {std::nullopt, std::nullopt, true},
        {std::nullopt, SidebarItem::protected_, false},
    };
    for (const auto& row : rows) {
        model->setSidebar(row.from);
        // A focus is set before each change, so every row starts with one.
        model->setFocusedFindingID("f");
        QSignalSpy sidebarChanged(model.get(), &AppModel::sidebarChanged);
        model->setSidebar(row.to);
        EXPECT_EQ(model->sidebar(), row.to);
        EXPECT_EQ(model->focusedFindingID().has_value(), row.keepsFocus);
        // No change of page, no signal.
        EXPECT_EQ(sidebarChanged.count(), row.keepsFocus ? 0 : 1);
    }
}

/// A number kept in memory that notes each load and the thread it ran on.
class NotingStore final : public app::ValueStore<int> {
public:
    // Records the thread under the lock, because ReadAheadStore may call from a thread of its own.
    [[nodiscard]] StoreLoad<int> loadResult() const override {
        const std::lock_guard lock(mutex_);
        loadThreads.push_back(std::this_thread::get_id());
        // Always reports loaded, with whatever value is held at that moment.
        return {StoreLoadStatus::loaded, value};
    }
    bool save(const int& saved) override {
        const std::lock_guard lock(mutex_);
        value = saved;
        return true;
    }

    // Public so that tests can set it directly between loads.
    int value = 1;
    mutable std::vector<std::thread::id> loadThreads;

private:
    mutable std::mutex mutex_;
};

TEST(ReadAheadStore, MadeItReadsNothingAndStartsNoThreadUntilStarted) {
    auto owned = std::make_unique<NotingStore>();
    NotingStore& inner = *owned;
    // The store takes ownership; `inner` remains a reference for checking the loads.
    app::ReadAheadStore<int> store(std::move(owned));
    // No reading has begun: the first load is read here, on the thread that asks.
    EXPECT_EQ(store.loadResult().value, 1);
    ASSERT_EQ(inner.loadThreads.size(), 1U);
    EXPECT_EQ(inner.loadThreads[0], std::this_thread::get_id());
}

TEST(ReadAheadStore, TheFirstLoadIsTheReadingBegunAheadOnAThreadOfItsOwnAndLaterOnesReadAgain) {
    auto owned = std::make_unique<NotingStore>();
    NotingStore& inner = *owned;
    app::ReadAheadStore<int> store(std::move(owned));
    // start begins the first load on a thread of its own.
    store.start();
    EXPECT_EQ(store.loadResult().value, 1);
    ASSERT_EQ(inner.loadThreads.size(), 1U);
    EXPECT_NE(inner.loadThreads[0], std::this_thread::get_id());

    // Changed after the early read; a later load reads again on the caller's thread and sees 2.
    inner.value = 2;
    EXPECT_EQ(store.loadResult().value, 2);
    ASSERT_EQ(inner.loadThreads.size(), 2U);
    EXPECT_EQ(inner.loadThreads[1], std::this_thread::get_id());
}

TEST(ReadAheadStore, ASaveBeforeTheFirstLoadDropsTheReadingBegunAhead) {
    auto owned = std::make_unique<NotingStore>();
    NotingStore& inner = *owned;
    app::ReadAheadStore<int> store(std::move(owned));
    store.start();
    // The save goes through to the inner store.
    EXPECT_TRUE(store.save(5));
    // Not the early reading's 1, which the save made untrue.
    EXPECT_EQ(store.loadResult().value, 5);
    // Two loads ran: the early one, whose 1 is thrown away, and a new one when asked.
    EXPECT_EQ(inner.loadThreads.size(), 2U);
}

TEST(SidebarItem, MadeFromItsExactRawValueOnly) {
    struct Row {
        const char* raw;
        std::optional<SidebarItem> expected;
    };
    // Only exact raw names match; a change of case, a trailing underscore, the empty string and a
    // leading space all give nothing.
    const Row rows[] = {
        {"summary", SidebarItem::summary},
        {"recommendations", SidebarItem::recommendations},
        {"largeFiles", SidebarItem::largeFiles},
        {"appsProjects", SidebarItem::appsProjects},
        {"protected", SidebarItem::protected_},
        {"history", SidebarItem::history},
        {"Summary", std::nullopt},
        {"protected_", std::nullopt},
        {"", std::nullopt},
        {" history", std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(app::sidebarItemFromRawValue(row.raw), row.expected) << row.raw;
    }
    // Each case survives the round trip through storedText.
    for (const SidebarItem item : allCases<SidebarItem>()) {
        EXPECT_EQ(app::sidebarItemFromRawValue(storedText(item)), item);
    }
}

}  // namespace
}  // namespace tovra::test
