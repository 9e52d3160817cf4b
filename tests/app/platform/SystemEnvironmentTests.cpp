#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "TovraCore/model/JSONFileStore.hpp"
#include "TovraCore/platform/ProcFS.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/model/LooksAtOnce.hpp"
#include "app/platform/AutostartLoginItem.hpp"
#include "app/platform/SystemEnvironment.hpp"
#include "support/FileFixtures.hpp"
#include "support/OwnDevice.hpp"
#include "support/Shares.hpp"
#include "support/TestSupport.hpp"

namespace tovra::app {
namespace {

TEST(SystemEnvironment, WiresTheModelToThisUsersFoldersAndTheRealScanner) {
    test::TempDir dir;
    test::makeDirs(dir / "home/Documents");
    const test::ScopedEnv home("HOME", dir / "home");
    const test::ScopedEnv data("XDG_DATA_HOME", dir / "share");
    const test::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);

    AppEnvironment environment = systemEnvironment();
    EXPECT_EQ(environment.home, dir / "home");
    EXPECT_EQ(environment.dataFolder, dir / "share/tovra");
    EXPECT_EQ(environment.makeScanRunner()->adapterCount(), 11);
    EXPECT_TRUE(environment.probeAccess());
    EXPECT_TRUE(environment.readDisk().has_value());
    EXPECT_EQ(environment.loadRules(), RuleBook::load());
    EXPECT_EQ(environment.userFolders(*answersAskingNothing()).documents, dir / "home/Documents");
    ASSERT_TRUE(environment.answersAtOnce);
    EXPECT_TRUE(environment.answersAtOnce(dir / "home"));
    ASSERT_TRUE(environment.pathsShowing);
    EXPECT_EQ(environment.pathsShowing(dir / "home"), std::vector<std::string>{dir / "home"});
    EXPECT_NE(environment.makeCommandRunner(), nullptr);
    EXPECT_NE(environment.makeProcessListing(), nullptr);
    EXPECT_NE(environment.makeTrasher(), nullptr);
    ASSERT_TRUE(environment.makeRunPolicy);
    EXPECT_EQ(environment.makeRunPolicy(dir / "home", FileSystemAnswers::forThisProcess()).folders().documents,
              dir / "home/Documents");
    EXPECT_NE(environment.notifier, nullptr);
    // The login item is this test program's entry in the home's autostart folder.
    ASSERT_NE(environment.loginItem, nullptr);
    EXPECT_FALSE(environment.loginItem->isEnabled());
    EXPECT_TRUE(environment.loginItem->setRegistered(true));
    EXPECT_TRUE(test::pathExists(dir / "home/.config/autostart/tovra.desktop"));
    EXPECT_TRUE(environment.loginItem->setRegistered(false));

    const AppModel model(std::move(environment));
    // The analysis store sits above this floor: the application adds it (applicationEnvironment).
    EXPECT_EQ(model.ai(), nullptr);
    EXPECT_FALSE(model.updater().hasController());
    EXPECT_EQ(model.settings().selectedRoots, std::vector<std::string>{dir / "home/Documents"});
    EXPECT_TRUE(test::pathExists(dir / "share/tovra/settings.json"));
    L10n::apply(AppLanguage::en);
}

TEST(SystemEnvironment, AHomeWrittenWithDoubledSlashesIsThePlainHome) {
    test::TempDir dir;
    test::makeDirs(dir / "home");
    const test::ScopedEnv home("HOME", dir.path() + "//home//");
    const test::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    const test::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);

    const AppEnvironment environment = systemEnvironment();
    EXPECT_EQ(environment.home, dir / "home");
    EXPECT_EQ(environment.dataHome, dir / "home/.local/share");
    EXPECT_EQ(environment.dataFolder, dir / "home/.local/share/tovra");
    EXPECT_EQ(environment.userFolders(*answersAskingNothing()).home, dir / "home");
}

/// How long a test gives a share that never answers before its watchdog ends it: past every wait a
/// working model makes, so that a model that waits on the share is caught by `wasCutOff`.
constexpr std::chrono::seconds kSilentPatience{20};

/// Whether `model` was made without waiting: the time it took, against half the deadline a share that
/// does not answer is given (a model that asks on the window's thread takes at least the deadline).
testing::AssertionResult madeWithoutWaiting(std::chrono::steady_clock::duration took) {
    if (took < kAnswerDeadline / 2) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "the model took " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
           << " ms";
}

// The production folders with ~/Downloads linked onto a share whose server never answers: the model
// starts at once on the window's thread, asking nothing of the share, with the home in its one form;
// the first scan folders are read where the share's deadline may be waited for, and the folder is
// among them, for the scan to ask with its deadline.
TEST(SystemEnvironment, AModelStartsAtOnceWithAUserFolderLinkedOntoAShareThatDoesNotAnswer) {
    if (!test::canMountSilentShare()) {
        GTEST_SKIP() << "needs root and /dev/fuse";
    }
    if (!test::inOwnMountNamespace()) {
        test::expectToPassInOwnMountNamespace();
        return;
    }
    test::TempDir dir;
    test::makeDirs(dir / "home/Documents");
    test::makeDirs(dir / "share");
    test::makeLink(dir / "share/Downloads", dir / "home/Downloads");
    test::SilentShare share(dir / "share", std::chrono::seconds(10));
    ASSERT_TRUE(share.isMounted());
    const test::ScopedEnv home("HOME", dir / "home");
    const test::ScopedEnv data("XDG_DATA_HOME", dir / "data");
    const test::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);

    AppEnvironment environment = systemEnvironment();
    EXPECT_EQ(environment.userFolders(*answersAskingNothing()).resolved->downloads, dir / "share/Downloads");
    EXPECT_FALSE(environment.answersAtOnce(dir / "home/Downloads"));
    EXPECT_TRUE(environment.answersAtOnce(dir / "home/Documents"));
    environment.answerDeadline = std::chrono::milliseconds(300);
    const auto begin = std::chrono::steady_clock::now();
    const AppModel model(std::move(environment));
    EXPECT_TRUE(madeWithoutWaiting(std::chrono::steady_clock::now() - begin));

    EXPECT_EQ(model.homeForms(), std::vector<std::string>{dir / "home"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.settings().selectedRoots.empty(); }, 5'000));
    EXPECT_EQ(model.settings().selectedRoots,
              (std::vector<std::string>{dir / "home/Documents", dir / "home/Downloads"}));
    EXPECT_FALSE(share.wasCutOff());
    L10n::apply(AppLanguage::en);
}

// The login entry kept in a dotfiles folder (as dotfile managers keep it), linked from the autostart
// folder: on a local disk it is read at once; on a share that never answers the model starts at once
// all the same, its switch "checking" and the stored flag kept, and nothing waits on the share. The
// model then goes without waiting for the look the share holds, which is left to end alone.
TEST(SystemEnvironment, TheModelStartsAtOnceWithTheLoginEntryLinkedOntoAShareThatDoesNotAnswer) {
    if (!test::canMountSilentShare()) {
        GTEST_SKIP() << "needs root and /dev/fuse";
    }
    if (!test::inOwnMountNamespace()) {
        test::expectToPassInOwnMountNamespace();
        return;
    }
    test::TempDir dir;
    test::makeDirs(dir / "share");
    test::SilentShare share(dir / "share", kSilentPatience);
    ASSERT_TRUE(share.isMounted());
    const auto entry = autostartEntryText(ProcFS::ownExecutablePath().value_or(""));
    ASSERT_TRUE(entry);
    test::writeFile(dir / "dotfiles/tovra.desktop", *entry);
    struct Case {
        const char* name;
        std::string dotfiles;
        bool checking;
        bool launchAtLogin;
    };
    for (const Case& row : {Case{"local dotfiles", dir / "dotfiles", false, true},
                            Case{"dotfiles on a silent share", dir / "share/dotfiles", true, false}}) {
        SCOPED_TRACE(row.name);
        const std::string home = dir / row.name;
        test::makeDirs(home + "/Documents");
        test::makeDirs(home + "/.config/autostart");
        test::makeLink(row.dotfiles + "/tovra.desktop", home + "/.config/autostart/tovra.desktop");
        const test::ScopedEnv homeVariable("HOME", home);
        const test::ScopedEnv data("XDG_DATA_HOME", home + "/data");
        const test::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);

        const auto begin = std::chrono::steady_clock::now();
        auto model = std::make_unique<AppModel>(systemEnvironment());
        EXPECT_TRUE(madeWithoutWaiting(std::chrono::steady_clock::now() - begin));
        EXPECT_EQ(model->isCheckingLoginItem(), row.checking);
        EXPECT_EQ(model->settings().launchAtLogin, row.launchAtLogin);
        EXPECT_EQ(model->settings().selectedRoots, std::vector<std::string>{home + "/Documents"});
        const auto quitting = std::chrono::steady_clock::now();
        model.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - quitting, AppModel::kEndPatience);
        EXPECT_EQ(ModelWorker::leftBehind(), row.checking ? 1 : 0);
    }
    EXPECT_FALSE(share.wasCutOff());
    L10n::apply(AppLanguage::en);
}

// The login entry linked onto a share that answers each request after 100 ms, and onto one that
// answers lookups and leaves the opening of the entry unanswered: the start's check of the entry ends in
// both, reading the entry on the first and, on the second, leaving the switch as it was within the
// deadline and a second. The model then goes without a thread left behind; only the share's requester
// waits on it.
TEST(SystemEnvironment, TheLoginEntrysCheckEndsOnAShareThatAnswersSlowlyOrNotItsOpens) {
    if (!test::canRunWithShareKinds()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    if (!test::inOwnMountNamespace()) {
        test::expectToPassInOwnMountNamespace();
        return;
    }
    test::TempDir dir;
    const auto entry = autostartEntryText(ProcFS::ownExecutablePath().value_or(""));
    ASSERT_TRUE(entry);
    struct Case {
        const char* kind;
        test::StalledRequests stalled;
        bool launchAtLogin;
    };
    // Ten times what a request of the slow share takes.
    const std::chrono::milliseconds deadline(1000);
    for (const Case& row : {Case{"slow", {}, true}, Case{"stalling", {.opens = true}, false}}) {
        SCOPED_TRACE(row.kind);
        const std::string source = dir / (std::string(row.kind) + "-source");
        const std::string share = dir / row.kind;
        test::writeFile(source + "/dotfiles/tovra.desktop", *entry);
        test::makeDirs(share);
        test::PassThroughShare mounted(source, share, std::string("tovra-") + row.kind,
                                       test::ShareConduct{.delay = row.stalled.opens ? std::chrono::milliseconds(0)
                                                                                      : test::kSlowShareDelay,
                                                          .stalled = row.stalled},
                                       std::chrono::seconds(30));
        ASSERT_TRUE(mounted.isMounted());
        const std::string home = dir / (std::string("home-") + row.kind);
        test::makeDirs(home + "/Documents");
        test::makeDirs(home + "/.config/autostart");
        test::makeLink(share + "/dotfiles/tovra.desktop", home + "/.config/autostart/tovra.desktop");
        const test::ScopedEnv homeVariable("HOME", home);
        const test::ScopedEnv data("XDG_DATA_HOME", home + "/data");
        const test::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);

        AppEnvironment environment = systemEnvironment();
        environment.answerDeadline = deadline;
        const auto begin = std::chrono::steady_clock::now();
        auto model = std::make_unique<AppModel>(std::move(environment));
        EXPECT_TRUE(madeWithoutWaiting(std::chrono::steady_clock::now() - begin));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isCheckingLoginItem(); }, 10'000))
            << "the check did not end";
        if (row.stalled.opens) {
            EXPECT_LT(std::chrono::steady_clock::now() - begin, deadline + std::chrono::seconds(1));
        }
        EXPECT_EQ(model->settings().launchAtLogin, row.launchAtLogin);
        model.reset();
        EXPECT_EQ(ModelWorker::leftBehind(), 0);
        mounted.letGo();
        EXPECT_FALSE(mounted.wasCutOff());
    }
    L10n::apply(AppLanguage::en);
}

// A home that is a share whose server never answers (its disk, its listing and its mounts all wait):
// the model starts at once without the disk's figures or access, which a home on a local disk has at
// once, and its first scan folders come once the share's deadline has passed, kept as the scan's to
// ask. Nothing waits on the share meanwhile.
TEST(SystemEnvironment, TheModelStartsAtOnceWithTheHomeOnAShareThatDoesNotAnswer) {
    if (!test::canMountSilentShare()) {
        GTEST_SKIP() << "needs root and /dev/fuse";
    }
    if (!test::inOwnMountNamespace()) {
        test::expectToPassInOwnMountNamespace();
        return;
    }
    test::TempDir dir;
    test::makeDirs(dir / "local/Documents");
    test::makeDirs(dir / "share");
    test::SilentShare share(dir / "share", kSilentPatience);
    ASSERT_TRUE(share.isMounted());
    const test::ScopedEnv config("XDG_CONFIG_HOME", dir / "config");

    {
        const test::ScopedEnv home("HOME", dir / "local");
        const test::ScopedEnv data("XDG_DATA_HOME", dir / "local-data");
        const AppModel local(systemEnvironment());
        EXPECT_TRUE(local.disk().has_value());
        EXPECT_TRUE(local.hasFullDiskAccess());
        EXPECT_EQ(local.settings().selectedRoots, std::vector<std::string>{dir / "local/Documents"});
    }

    const test::ScopedEnv home("HOME", dir / "share");
    const test::ScopedEnv data("XDG_DATA_HOME", dir / "data");
    AppEnvironment environment = systemEnvironment();
    environment.answerDeadline = std::chrono::milliseconds(300);
    const auto begin = std::chrono::steady_clock::now();
    const AppModel model(std::move(environment));
    EXPECT_TRUE(madeWithoutWaiting(std::chrono::steady_clock::now() - begin));
    EXPECT_FALSE(model.disk().has_value());
    EXPECT_FALSE(model.hasFullDiskAccess());
    EXPECT_EQ(model.homeForms(), std::vector<std::string>{dir / "share"});
    EXPECT_TRUE(model.settings().selectedRoots.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.settings().selectedRoots.empty(); }, 10'000));
    EXPECT_EQ(
        model.settings().selectedRoots,
        (std::vector<std::string>{dir / "share/Desktop", dir / "share/Documents", dir / "share/Downloads"}));
    EXPECT_EQ(JSONFileStore<AppSettings>(dir / "data/tovra/settings.json")
                  .load()
                  .value_or(AppSettings{})
                  .selectedRoots,
              model.settings().selectedRoots);
    EXPECT_FALSE(share.wasCutOff());
    L10n::apply(AppLanguage::en);
}

// A home on a share that answers (bindfs, a FUSE file system as NFS homes are for this purpose) whose
// user-dirs.dirs names Turkish folders: the first scan folders are those that exist, read from that
// file, not the English names the window would guess without asking; the same home on a local disk
// gives them at once.
TEST(SystemEnvironment, AHomeOnAShareStartsWithTheFoldersItsUserDirsName) {
    if (!test::canMountSilentShare() || !test::hasBindfs()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    if (!test::inOwnMountNamespace()) {
        test::expectToPassInOwnMountNamespace();
        return;
    }
    test::TempDir dir;
    const auto makeHome = [](const std::string& home) {
        test::writeFile(home + "/.config/user-dirs.dirs",
                        "XDG_DESKTOP_DIR=\"$HOME/Masaüstü\"\nXDG_DOCUMENTS_DIR=\"$HOME/Belgeler\"\n"
                        "XDG_DOWNLOAD_DIR=\"$HOME/İndirilenler\"\n");
        test::makeDirs(home + "/Belgeler");
        test::makeDirs(home + "/İndirilenler");
    };
    makeHome(dir / "local");
    makeHome(dir / "source");
    test::makeDirs(dir / "home");
    test::AnsweringShare share(dir / "source", dir / "home");
    ASSERT_TRUE(share.isMounted());
    const test::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    for (const std::string& home : {dir / "local", dir / "home"}) {
        SCOPED_TRACE(home);
        const test::ScopedEnv homeVariable("HOME", home);
        const test::ScopedEnv data("XDG_DATA_HOME", home + "-data");
        AppEnvironment environment = systemEnvironment();
        // A share that answers is given time that no loaded machine runs out of.
        environment.answerDeadline = std::chrono::seconds(20);
        const AppModel model(std::move(environment));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.settings().selectedRoots.empty(); }, 30'000));
        const std::vector<std::string> turkish{home + "/Belgeler", home + "/İndirilenler"};
        EXPECT_EQ(model.settings().selectedRoots, turkish);
        EXPECT_EQ(JSONFileStore<AppSettings>(home + "-data/tovra/settings.json")
                      .load()
                      .value_or(AppSettings{})
                      .selectedRoots,
                  turkish);
    }
    L10n::apply(AppLanguage::en);
}

// The download folder linked onto a share whose server answers for its root and never looks a name up:
// the user's folders are read at every scan and run, so that share is asked then, by the names the job
// touches. The scan ends, naming the download folder as not answering, with a project elsewhere found;
// the cleanup of that project's packages ends with them in the Trash. Nothing waited on the share.
TEST(SystemEnvironment, AScanAndACleanupEndBesideADownloadFolderOnAShareThatAnswersOnlyItsRoot) {
    if (!test::canMountSilentShare()) {
        GTEST_SKIP() << "needs root and /dev/fuse";
    }
    if (!test::inOwnMountNamespace()) {
        test::expectToPassInOwnMountNamespace();
        return;
    }
    test::TempDir dir;
    const std::string project = dir / "home/Documents/shop";
    test::writeFile(project + "/package.json", R"({"name": "shop"})");
    test::writeFile(project + "/package-lock.json", "{}");
    test::writeFile(project + "/node_modules/left-pad/index.js", "module.exports = 1;");
    test::makeDirs(dir / "share");
    test::makeLink(dir / "share/dl", dir / "home/Downloads");
    test::RootOnlyShare share(dir / "share", std::chrono::seconds(20));
    ASSERT_TRUE(share.isMounted());
    const test::ScopedEnv home("HOME", dir / "home");
    const test::ScopedEnv data("XDG_DATA_HOME", dir / "data");
    const test::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);

    AppEnvironment environment = systemEnvironment();
    environment.answerDeadline = std::chrono::milliseconds(300);
    AppModel model(std::move(environment));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.settings().selectedRoots.empty(); }, 5'000));
    EXPECT_EQ(model.settings().selectedRoots,
              (std::vector<std::string>{dir / "home/Documents", dir / "home/Downloads"}));

    const auto began = std::chrono::steady_clock::now();
    model.startScan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.session().has_value(); }, 10'000)) << "the scan did not end";
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    std::vector<std::string> issues;
    for (const ScanIssue& issue : model.session()->issues) {
        issues.push_back(issue.message.key + (issue.message.args.empty() ? "" : " " + issue.message.args.front()));
    }
    EXPECT_NE(std::find(issues.begin(), issues.end(), "issue.didNotAnswer " + dir / "home/Downloads"), issues.end())
        << ::testing::PrintToString(issues);
    std::vector<Finding> modules;
    for (const Finding& finding : model.visibleFindings()) {
        if (finding.primaryPath() == project + "/node_modules") {
            modules.push_back(finding);
        }
    }
    ASSERT_EQ(modules.size(), 1u) << "the project's packages were not found";

    model.clearSelection();
    model.setSelection(modules, true);
    model.buildPlan();
    const auto* reviewing = std::get_if<ExecutionReviewing>(&model.execution());
    ASSERT_NE(reviewing, nullptr);
    ASSERT_EQ(reviewing->plan.items.size(), 1u);
    model.execute(reviewing->plan);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<ExecutionFinished>(model.execution()); },
                                10'000))
        << "the cleanup did not end";
    const ExecutionReport& report = std::get<ExecutionFinished>(model.execution()).report;
    ASSERT_EQ(report.items.size(), 1u);
    EXPECT_EQ(report.items[0].status, ItemStatus::succeeded);
    EXPECT_FALSE(test::pathExists(project + "/node_modules"));
    EXPECT_FALSE(share.wasCutOff());
    L10n::apply(AppLanguage::en);
}

}  // namespace
}  // namespace tovra::app
