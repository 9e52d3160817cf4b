// The main of the app model's tests. Run as
//   --run-until-held HOME DATA_FOLDER N WHERE
// it plays a process that dies during a cleanup run: a model over HOME and DATA_FOLDER (whose stored
// settings and session the test wrote) selects every finding and runs the plan; at the N-th move to
// the Trash (from 1) it writes "held" and a line end to the standard output and never returns, so the
// test can kill the process there with SIGKILL. WHERE is "move" (before the move is asked for),
// "beforeRename" (its name in the Trash claimed and announced, the item not yet renamed) or
// "afterRename" (renamed, its result not yet recorded). Run as
//   --put-back-until-claimed HOME DATA_FOLDER
// it plays a process that dies during a put back on a disk without the no-replace rename: a model over
// HOME and DATA_FOLDER puts back the first item of the stored history's first report, and holds the
// same way right before the item moves over the claim of its place.

#include <QCoreApplication>
#include <QEventLoop>
#include <gtest/gtest.h>

#include <linux/fs.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "TovraCore/execution/SystemTrasher.hpp"
#include "app/model/AppModel.hpp"
#include "support/ExecutorFixture.hpp"
#include "support/ScriptedFileSystemCalls.hpp"

namespace {

using namespace tovra;

[[noreturn]] void holdForever() {
    std::puts("held");
    std::fflush(stdout);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(60));
    }
}

/// File-system calls that hold at the `holdAt`-th rename, before or after it is made.
test::ScriptedFileSystemCalls& holdingRenames(int holdAt, bool afterRename) {
    static test::ScriptedFileSystemCalls calls;
    calls.onRename = [holdAt, afterRename, renames = 0](int fromFolder, const char* from, int toFolder,
                                                        const char* to, unsigned int flags) mutable {
        const bool hold = ++renames == holdAt;
        if (hold && !afterRename) {
            holdForever();
        }
        const int result = FileSystemCalls::system().renameat2(fromFolder, from, toFolder, to, flags);
        if (hold) {
            holdForever();
        }
        return result;
    };
    return calls;
}

/// File-system calls that refuse the no-replace rename, as bindfs and NFS do, and hold at the plain one.
test::ScriptedFileSystemCalls& holdingAtTheClaim() {
    static test::ScriptedFileSystemCalls calls;
    calls.onRename = [](int, const char*, int, const char*, unsigned int flags) {
        if ((flags & RENAME_NOREPLACE) != 0) {
            return test::failWith(EINVAL);
        }
        holdForever();
    };
    return calls;
}

/// The environment of a model over `home` and `dataFolder` with the tests' rules and the home's Trash.
app::AppEnvironment environmentOver(const std::string& home, const std::string& dataFolder) {
    app::AppEnvironment environment;
    environment.home = home;
    environment.dataFolder = dataFolder;
    environment.dataHome = home + "/.local/share";
    // A clock that moves a second on every reading, so that each item settles at a time of its own.
    environment.now = [ticks = std::make_shared<std::atomic<int>>(0)] {
        return *parseIso8601("2026-12-14T09:30:00Z") + std::chrono::seconds(++*ticks);
    };
    environment.readDisk = [] { return std::optional<DiskMetrics>{}; };
    environment.loadRules = [] { return test::testRuleBook(); };
    environment.makeCommandRunner = [] { return std::make_shared<test::ScriptedRunner>(); };
    environment.makeProcessListing = [] { return std::make_shared<test::FixedProcessListing>(); };
    environment.makeRunPolicy = [](std::string_view home, std::shared_ptr<FileSystemAnswers> answers) {
        return SafetyPolicy::forEnvironment(home, *answers);
    };
    return environment;
}

int putBackUntilClaimed(const std::string& home, const std::string& dataFolder) {
    app::AppEnvironment environment = environmentOver(home, dataFolder);
    environment.putBackCalls = &holdingAtTheClaim();
    app::AppModel model(environment);
    if (model.history().reports.empty() || model.history().reports.front().items.empty()) {
        return 1;
    }
    bool answered = false;
    model.restore(model.history().reports.front().items.front(), std::nullopt,
                  [&answered](const app::RestoreAnswer&) { answered = true; });
    // The put back holds at its claim on the model's thread, where the test kills this process: an
    // answer means that it never got there.
    while (!answered) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return 2;
}

int runUntilHeld(const std::string& home, const std::string& dataFolder, int holdAt, std::string_view where) {
    app::AppEnvironment environment = environmentOver(home, dataFolder);
    if (where == "move") {
        environment.makeTrasher = [home, holdAt] {
            auto trasher = std::make_shared<SystemTrasher>(home + "/.local/share");
            auto moves = std::make_shared<int>(0);
            return std::make_shared<test::ScriptedTrasher>(
                [trasher, moves, holdAt](const std::string& path, const FileIdentity& expected,
                                         const FolderIdentities& protectedFolders,
                                         const BeforeTrashRename& beforeRename) {
                    if (++*moves == holdAt) {
                        holdForever();
                    }
                    return trasher->trash(path, expected, protectedFolders, beforeRename);
                });
        };
    } else {
        const FileSystemCalls& calls = holdingRenames(holdAt, where == "afterRename");
        environment.makeTrasher = [home, &calls] {
            return std::make_shared<SystemTrasher>(home + "/.local/share", calls);
        };
    }

    app::AppModel model(environment);
    model.setSelection(model.visibleFindings(), true);
    model.buildPlan();
    const auto* reviewing = std::get_if<app::ExecutionReviewing>(&model.execution());
    if (reviewing == nullptr || reviewing->plan.items.size() < static_cast<std::size_t>(holdAt)) {
        return 1;
    }
    model.execute(reviewing->plan);
    return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string_view(argv[1]) == "--run-until-held") {
        QCoreApplication application(argc, argv);
        return runUntilHeld(argv[2], argv[3], std::stoi(argv[4]), argv[5]);
    }
    if (argc == 4 && std::string_view(argv[1]) == "--put-back-until-claimed") {
        QCoreApplication application(argc, argv);
        return putBackUntilClaimed(argv[2], argv[3]);
    }
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
