/*
 * Tests how the app model deals with the system around it: the login item, the interface language,
 * handing answers back to the model's thread, notification permission and the support link. The
 * fixture stores configured settings before it builds a model and reads the saved settings back
 * from disk, so each test checks both the model's state and what was written. `switchLoginItem`
 * turns a change of the login item into the answer the model announced. It also covers the case
 * where that answer comes later from another thread.
 */
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <thread>

#include "TovraCore/engine/Localizer.hpp"
#include "app/model/support/ModelFixture.hpp"

namespace tovra::test {
namespace {

using app::AppModel;

class SystemServicesTest : public ModelFixture {
protected:
    // The settings are stored before the model is built, so the model starts up from them rather
    // than from defaults.
    std::unique_ptr<AppModel> configuredModel() {
        store(app::AppStores::kSettingsFileName, configuredSettings());
        return makeModel();
    }

    // Reads the file straight from disk, not the model's copy, so it shows what was really saved;
    // `value()` throws if the file cannot be loaded.
    [[nodiscard]] AppSettings settingsOnDisk() const {
        return JSONFileStore<AppSettings>(env.dataFolder + "/settings.json").load().value();
    }
};

/// Switches the login item and gives what the model then announced: whether the system took the
/// change (waiting for a change made off the window's thread); absent when nothing was announced.
std::optional<bool> switchLoginItem(AppModel& model, bool wanted) {
    QSignalSpy set(&model, &AppModel::launchAtLoginSet);
    model.setLaunchAtLogin(wanted);
    // The spy is checked first because the model may announce the answer during `setLaunchAtLogin`
    // itself; it only waits, up to ten seconds, when nothing has come yet.
    if (set.isEmpty() && !set.wait(10'000)) {
        return std::nullopt;
    }
    // `takeFirst` removes the first announcement from the spy, and its first argument is the
    // answer as a bool.
    return set.takeFirst().at(0).toBool();
}

TEST_F(SystemServicesTest, TheStoredLoginFlagFollowsWhatTheSystemReports) {
    struct Row {
        const char* name;
        bool wanted;
        bool refuse;
        std::optional<bool> status;
        bool answer;
        bool stored;
    };
    // For example, in the third row the system is asked to enable, refuses and reports not
    // enabled, so the answer is false and false is stored.
    const Row rows[] = {
        {"enabled", true, false, std::nullopt, true, true},
        {"disabled", false, false, std::nullopt, true, false},
        // A refusal stores the real state: not enabled (awaiting approval, say), or still enabled.
        {"refused, not enabled", true, true, false, false, false},
        {"refused, still enabled", false, true, true, false, true},
    };
    // One model serves every row, so each row starts from the state the previous one left. The
    // rows run in order: the last row begins with false stored, refuses to disable, and reports
    // enabled, so true is stored.
    const auto model = configuredModel();
    for (const Row& row : rows) {
        env.loginItem->refuse = row.refuse;
        env.loginItem->reportedStatus = row.status;
        EXPECT_EQ(switchLoginItem(*model, row.wanted), row.answer) << row.name;
        EXPECT_EQ(model->settings().launchAtLogin, row.stored) << row.name;
        EXPECT_EQ(settingsOnDisk().launchAtLogin, row.stored) << row.name;
    }

    // Without a login item the switch still answers, always with false, and the flag stays off.
    app::AppEnvironment environment = env.make();
    environment.loginItem = nullptr;
    AppModel withoutItem(std::move(environment));
    EXPECT_EQ(switchLoginItem(withoutItem, true), false);
    EXPECT_FALSE(withoutItem.settings().launchAtLogin);
}

// The entry may have gone while the app was not running (an uninstall, the desktop's own start-up
// settings), or come back: the stored flag is brought in line at start-up, and saved only then.
TEST_F(SystemServicesTest, AtStartUpTheLoginFlagFollowsTheEntry) {
    struct Row {
        const char* name;
        bool stored;
        bool entryEnabled;
    };
    const Row rows[] = {
        {"entry removed or hidden", true, false},
        {"entry there", false, true},
        {"both on", true, true},
        {"both off", false, false},
    };
    for (const Row& row : rows) {
        // Each row gets its own environment, so no row sees another row's settings file or save
        // counts.
        FakeEnvironment fresh;
        AppSettings settings = configuredSettings();
        settings.selectedRoots = {fresh.home};
        settings.launchAtLogin = row.stored;
        writeFile(fresh.dataFolder + "/settings.json", json::encodeDocument(settings).value());
        // `registered` is what the fake entry reports at start-up, independent of the stored flag
        // in the row.
        fresh.loginItem->registered = row.entryEnabled;

        AppModel model(fresh.make());

        EXPECT_EQ(model.settings().launchAtLogin, row.entryEnabled) << row.name;
        const auto saved = JSONFileStore<AppSettings>(fresh.dataFolder + "/settings.json").load();
        ASSERT_TRUE(saved.has_value()) << row.name;
        EXPECT_EQ(saved->launchAtLogin, row.entryEnabled) << row.name;
        // Saved only when the stored flag and the entry disagree. For example, "entry removed or
        // hidden" (true against false) saves once, while "both on" saves nothing.
        EXPECT_EQ(fresh.counts->savesOf(app::AppStores::kSettingsFileName),
                  row.stored == row.entryEnabled ? 0 : 1)
            << row.name;
    }

    // Without a login item nothing starts at login.
    AppSettings settings = configuredSettings();
    settings.launchAtLogin = true;
    store(app::AppStores::kSettingsFileName, settings);
    app::AppEnvironment environment = env.make();
    environment.loginItem = nullptr;
    AppModel withoutItem(std::move(environment));
    EXPECT_FALSE(withoutItem.settings().launchAtLogin);
}

TEST_F(SystemServicesTest, AfterTheEntryWentTheSwitchReadsOffAndTurningItOnWritesItAgain) {
    AppSettings settings = configuredSettings();
    settings.launchAtLogin = true;
    store(app::AppStores::kSettingsFileName, settings);
    // Stored on, entry gone: start-up should bring the flag to off before the switch is used.
    env.loginItem->registered = false;

    const auto model = makeModel();
    ASSERT_FALSE(model->settings().launchAtLogin);
    EXPECT_EQ(switchLoginItem(*model, true), true);
    EXPECT_TRUE(env.loginItem->registered);
    EXPECT_TRUE(settingsOnDisk().launchAtLogin);
}

// A login entry whose place does not answer at once (linked onto a share) is read off the window's
// thread: the model is ready at once with the stored flag, says it is checking, and takes the status
// when it comes and saves it. A change asked meanwhile holds: the status read before it, which comes
// after, changes nothing.
TEST_F(SystemServicesTest,
       ALoginEntryThatDoesNotAnswerAtOnceIsReadOffTheWindowsThreadAndALateStatusChangesNothing) {
    // Only the held item's place fails to answer at once, so only the login entry is read off the
    // window's thread.
    env.answersAtOnce = [](const std::string& path) { return path != HeldLoginItem::kPlace; };
    const auto start = [&](const std::shared_ptr<HeldLoginItem>& item) {
        store(app::AppStores::kSettingsFileName, configuredSettings());
        app::AppEnvironment environment = env.make();
        environment.loginItem = item;
        return std::make_unique<AppModel>(std::move(environment));
    };
    {
        SCOPED_TRACE("nothing changed meanwhile");
        // The held entry will report enabled, but only once `release` is called; until then its
        // status read is blocked.
        const auto entry = std::make_shared<HeldLoginItem>(true);
        const auto model = start(entry);
        EXPECT_TRUE(model->isCheckingLoginItem());
        // The configured settings store the flag off, and that is what shows while the check is
        // running.
        EXPECT_FALSE(model->settings().launchAtLogin);
        QSignalSpy checking(model.get(), &AppModel::loginItemCheckingChanged);
        entry->release();
        ASSERT_TRUE(checking.wait(10'000));
        EXPECT_FALSE(model->isCheckingLoginItem());
        EXPECT_TRUE(model->settings().launchAtLogin);
        EXPECT_TRUE(settingsOnDisk().launchAtLogin);
        // Exactly one status read happened, and it ran on a thread other than the test's.
        ASSERT_EQ(entry->readers().size(), 1u);
        EXPECT_NE(entry->readers().front(), std::this_thread::get_id());
    }
    {
        SCOPED_TRACE("switched off meanwhile");
        const auto entry = std::make_shared<HeldLoginItem>(true);
        const auto model = start(entry);
        ASSERT_TRUE(model->isCheckingLoginItem());
        // The switch takes effect and answers while the first read is still blocked.
        EXPECT_EQ(switchLoginItem(*model, false), true);
        EXPECT_FALSE(model->settings().launchAtLogin);
        EXPECT_TRUE(model->isCheckingLoginItem());
        QSignalSpy checking(model.get(), &AppModel::loginItemCheckingChanged);
        entry->release();
        ASSERT_TRUE(checking.wait(10'000));
        EXPECT_FALSE(model->isCheckingLoginItem());
        // The held read, released after the switch, reported enabled but did not override the off
        // the user asked for.
        EXPECT_FALSE(model->settings().launchAtLogin);
        EXPECT_FALSE(settingsOnDisk().launchAtLogin);
    }
}

TEST_F(SystemServicesTest, SwitchingToTurkishChangesEveryTextAndIsSaved) {
    const auto model = configuredModel();
    const LocalizedText coreText{"exec.cancelled", {}};
    // The English texts are captured before the switch, so each later check compares against what
    // was shown before.
    const QString englishApp = app::L10n::text(QStringLiteral("notification.lowDisk.title"));
    const std::string englishCore = Localizer::shared().string(coreText);

    model->setLanguage(AppLanguage::tr);

    EXPECT_EQ(app::L10n::text(QStringLiteral("notification.lowDisk.title")),
              QStringLiteral("Diskiniz neredeyse dolu"));
    EXPECT_NE(app::L10n::text(QStringLiteral("notification.lowDisk.title")), englishApp);
    EXPECT_NE(Localizer::shared().string(coreText), englishCore);
    // Date formatting follows the language too, not only the string tables.
    EXPECT_EQ(app::formattedDate(*parseIso8601("2026-12-14T09:30:00Z")), QStringLiteral("14 Ara 2026"));
    EXPECT_EQ(model->settings().language, AppLanguage::tr);
    EXPECT_EQ(settingsOnDisk().language, AppLanguage::tr);
}

TEST_F(SystemServicesTest, AnswersFromAnotherThreadArriveOnTheMainThread) {
    const auto model = configuredModel();
    std::optional<bool> answer;
    QThread* answeredOn = nullptr;

    // The thread is joined before waiting. The callback therefore cannot run on that thread; it
    // has to be queued to the model's thread and run by the event loop inside `qWaitFor`.
    std::thread([&model, &answer, &answeredOn] {
        model->runOnMain(true, [&](bool value) {
            answer = value;
            answeredOn = QThread::currentThread();
        });
    }).join();

    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5'000));
    EXPECT_EQ(answer, true);
    EXPECT_EQ(answeredOn, model->thread());
}

TEST_F(SystemServicesTest, NotificationPermissionIsTheNotifiersAnswerOnTheMainThread) {
    const auto model = configuredModel();
    for (const bool authorized : {true, false}) {
        // Each pass sets what the fake notifier will answer before the request is made.
        env.notifier->authorized = authorized;
        std::optional<bool> answer;
        model->requestNotificationAuthorization([&answer](bool value) { answer = value; });
        EXPECT_FALSE(answer.has_value()) << "handed over later, never within the call";
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5'000));
        EXPECT_EQ(answer, authorized);
    }
}

TEST_F(SystemServicesTest, TheSupportLinkNeedsAnHttpsAddress) {
    env.info.supportURL = QStringLiteral("https://tovra.example/help");
    EXPECT_EQ(configuredModel()->supportURL(), QUrl(QStringLiteral("https://tovra.example/help")));
    env.info.supportURL = QStringLiteral("http://tovra.example/help");
    // `makeModel` reuses the settings stored by `configuredModel` above; only the address changes,
    // and a non-https one gives no link.
    EXPECT_EQ(makeModel()->supportURL(), std::nullopt);
}

}  // namespace
}  // namespace tovra::test
