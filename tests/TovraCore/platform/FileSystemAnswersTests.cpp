#include "TovraCore/platform/FileSystemAnswers.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "support/AnsweringShare.hpp"
#include "support/ScriptedAnswers.hpp"
#include "support/SilentShare.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using std::chrono::milliseconds;
using MountTable::MountEntry;

MountEntry mountOf(std::uint64_t id, std::string mountPoint, std::string type) {
    MountEntry entry;
    entry.id = id;
    entry.mountPoint = std::move(mountPoint);
    entry.fileSystemType = std::move(type);
    return entry;
}

FileSystemAnswers::Table tableOf(std::vector<MountEntry> entries) {
    return std::make_shared<const std::vector<MountEntry>>(std::move(entries));
}

const auto kShares = tableOf({mountOf(1, "/", "ext4"), mountOf(2, "/mnt/a", "nfs4"), mountOf(3, "/mnt/a/b", "fuse.sshfs"),
                              mountOf(4, "/mnt/a/b/local", "ext4"), mountOf(5, "/mnt/c", "cifs"),
                              mountOf(6, "/mnt/vm", "virtiofs"), mountOf(7, "/mnt/box", "vboxsf")});

TEST(FileSystemAnswers, AsksEachFileSystemOnTheWayOnceTheShallowestFirstAndLocalOnesNever) {
    test::ScriptedAsker script;
    FileSystemAnswers answers([] { return kShares; }, milliseconds(100), script.asker());

    EXPECT_TRUE(answers.mayAsk("/home/al/x"));
    EXPECT_TRUE(script.calls.empty());
    // The local disk mounted inside the share is reached through both shares.
    EXPECT_TRUE(answers.mayAsk("/mnt/a/b/local/x"));
    EXPECT_EQ(script.calls, (std::vector<std::vector<std::string>>{{"/mnt/a"}, {"/mnt/a/b"}}));
    EXPECT_TRUE(answers.mayAsk("/mnt/a/b/y"));
    EXPECT_TRUE(answers.mayAsk("/mnt/a"));
    EXPECT_EQ(script.calls.size(), 2U);
    // A virtual machine's shares of its host's folders are asked too.
    EXPECT_TRUE(answers.mayAsk("/mnt/vm/z"));
    EXPECT_TRUE(answers.mayAsk("/mnt/box/z"));
    EXPECT_EQ(script.calls.size(), 4U);
    EXPECT_TRUE(answers.silentMountPoints().empty());
}

TEST(FileSystemAnswers, AFileSystemThatDoesNotAnswerEndsTheWayAndIsNeverAskedAgain) {
    test::ScriptedAsker script;
    script.replies["/mnt/a"] = Reply::silent;
    FileSystemAnswers answers([] { return kShares; }, milliseconds(100), script.asker());

    EXPECT_FALSE(answers.mayAsk("/mnt/a/b/local/x"));
    EXPECT_FALSE(answers.mayAsk("/mnt/a"));
    EXPECT_TRUE(answers.mayAsk("/mnt/c/x"));
    // Nothing behind the silent one is asked, and it is asked only once.
    EXPECT_EQ(script.calls, (std::vector<std::vector<std::string>>{{"/mnt/a"}, {"/mnt/c"}}));
    EXPECT_EQ(answers.silentOnTheWay("/mnt/a/b/local/x"), "/mnt/a");
    EXPECT_EQ(answers.silentOnTheWay("/mnt/c/x"), std::nullopt);
    EXPECT_EQ(answers.silentOnTheWay("/home/al"), std::nullopt);
    EXPECT_EQ(answers.silentMountPoints(), std::vector<std::string>{"/mnt/a"});
}

TEST(FileSystemAnswers, ManyWaysAreAskedTogetherWithOneDeadline) {
    test::ScriptedAsker script;
    script.replies["/mnt/c"] = Reply::silent;
    FileSystemAnswers answers([] { return kShares; }, milliseconds(100), script.asker());

    answers.askOnTheWays({"/mnt/a/b/x", "/mnt/c/y", "/mnt/a/z", "/home/al"});
    // The first level of every way at once, then what lies behind the answers.
    EXPECT_EQ(script.calls, (std::vector<std::vector<std::string>>{{"/mnt/a", "/mnt/c"}, {"/mnt/a/b"}}));
    EXPECT_TRUE(answers.mayAsk("/mnt/a/b/x"));
    EXPECT_FALSE(answers.mayAsk("/mnt/c/y"));
    EXPECT_EQ(script.calls.size(), 2U);
}

TEST(FileSystemAnswers, AnAutomountPointIsAskedForEachNameBelowItAndWhatThatMountedInTurn) {
    test::ScriptedAsker script;
    script.replies["/net/gone"] = Reply::silent;
    auto table = tableOf({mountOf(1, "/", "ext4"), mountOf(2, "/net", "autofs"), mountOf(3, "/data", "autofs")});
    int reads = 0;
    // Asking "/net/server" mounts the server's share there.
    FileSystemAnswers answers(
        [&]() -> FileSystemAnswers::Table {
            ++reads;
            const bool mounted = std::any_of(script.calls.begin(), script.calls.end(), [](const auto& call) {
                return std::find(call.begin(), call.end(), "/net/server") != call.end();
            });
            if (!mounted) {
                return table;
            }
            auto entries = *table;
            entries.push_back(mountOf(9, "/net/server", "nfs"));
            return tableOf(std::move(entries));
        },
        milliseconds(100), script.asker());

    EXPECT_TRUE(answers.mayAsk("/net/server/home/x"));
    EXPECT_EQ(script.calls, (std::vector<std::vector<std::string>>{{"/net/server"}, {"/net/server"}}));
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(answers.table()->back().mountPoint, "/net/server");
    // Another name below the automount point is another server.
    EXPECT_FALSE(answers.mayAsk("/net/gone/x"));
    EXPECT_EQ(answers.silentOnTheWay("/net/gone/x"), "/net/gone");
    // A direct automount point mounts on the way to any name below it.
    EXPECT_TRUE(answers.mayAsk("/data"));
    EXPECT_EQ(script.calls.back(), std::vector<std::string>{"/data"});
}

TEST(FileSystemAnswers, WhatHasAnsweredIsToldWithoutAsking) {
    test::ScriptedAsker script;
    script.replies["/mnt/c"] = Reply::silent;
    // A local disk mounted over a share on the share's own mount point hides it.
    const auto table =
        tableOf({mountOf(1, "/", "ext4"), mountOf(2, "/mnt/a", "nfs4"), mountOf(5, "/mnt/c", "cifs"),
                 mountOf(8, "/mnt/over", "nfs"), mountOf(9, "/mnt/over", "ext4")});
    FileSystemAnswers answers([table] { return table; }, milliseconds(100), script.asker());

    EXPECT_TRUE(answers.hasAnsweredOnTheWay("/home/al"));
    EXPECT_FALSE(answers.hasAnsweredOnTheWay("/mnt/a/x"));
    EXPECT_TRUE(answers.hasAnsweredOnTheWay("/mnt/over/x"));
    EXPECT_TRUE(answers.mayAsk("/mnt/over/x"));
    EXPECT_TRUE(script.calls.empty());
    answers.askOnTheWays({"/mnt/a/x", "/mnt/c/x"});
    EXPECT_TRUE(answers.hasAnsweredOnTheWay("/mnt/a/x"));
    EXPECT_FALSE(answers.hasAnsweredOnTheWay("/mnt/c/x"));
    EXPECT_EQ(script.calls.size(), 1U);
    EXPECT_FALSE(FileSystemAnswers::askingNothing(table)->hasAnsweredOnTheWay("/mnt/a/x"));
}

TEST(FileSystemAnswers, AStopGivesUpAndRecordsNothing) {
    test::ScriptedAsker script;
    script.replies["/mnt/c"] = Reply::stopped;
    FileSystemAnswers answers([] { return kShares; }, milliseconds(100), script.asker());

    EXPECT_FALSE(answers.mayAsk("/mnt/c/x"));
    EXPECT_EQ(answers.silentOnTheWay("/mnt/c/x"), std::nullopt);
    script.replies.clear();
    EXPECT_TRUE(answers.mayAsk("/mnt/c/x"));
    EXPECT_EQ(script.calls.size(), 2U);

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_FALSE(answers.mayAsk("/mnt/a/x", stopped.get_token()));
    EXPECT_EQ(script.calls.size(), 2U);
}

TEST(FileSystemAnswers, ThreadsThatNeedOneFileSystemWaitForItsOneQuestion) {
    std::atomic<int> questions = 0;
    FileSystemAnswers answers(
        [] { return kShares; }, milliseconds(100),
        [&](const std::vector<std::string>& paths, milliseconds, std::stop_token) {
            questions += static_cast<int>(paths.size());
            std::this_thread::sleep_for(milliseconds(50));
            return std::vector<Reply>(paths.size(), Reply::silent);
        });
    std::vector<std::jthread> threads;
    std::atomic<int> allowed = 0;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] { allowed += answers.mayAsk("/mnt/c/x") ? 1 : 0; });
    }
    threads.clear();
    EXPECT_EQ(questions.load(), 1);
    EXPECT_EQ(allowed.load(), 0);
}

TEST(FileSystemAnswers, AnswersThatAskNothingLetOnlyLocalPathsBeLookedAt) {
    const auto answers = FileSystemAnswers::askingNothing(kShares);
    EXPECT_TRUE(answers->mayAsk("/home/al/x"));
    EXPECT_FALSE(answers->mayAsk("/mnt/a/b/local/x"));
    EXPECT_FALSE(answers->mayAsk("/mnt/c"));
    EXPECT_TRUE(answers->silentMountPoints().empty());
    // Without a table nothing is known to be in the way.
    EXPECT_TRUE(FileSystemAnswers::askingNothing(nullptr)->mayAsk("/mnt/c"));
}

// Real file systems: a share whose server never reads a request, bindfs that answers, and bindfs whose
// server was stopped, each beside a local folder.
TEST(FileSystemAnswers, RealSharesAreToldApartByTheirAnswersWithinTheDeadline) {
    if (!test::canMountSilentShare() || !test::hasBindfs()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    const test::TempDir dir;
    for (const char* name : {"silent", "answering", "stopped", "source/x", "local/x"}) {
        test::makeDirs(dir / name);
    }
    const auto result = test::runWithSilentShares(
        milliseconds(20'000), [&](test::SilentShares& shares) { return shares.mount(dir / "silent"); },
        [&](test::SilentShares&) {
            test::AnsweringShare answering(dir / "source", dir / "answering");
            test::AnsweringShare stopped(dir / "source", dir / "stopped");
            if (!answering.isMounted() || !stopped.isMounted()) {
                return std::string("bindfs did not mount");
            }
            stopped.fallSilent();
            const auto answers = FileSystemAnswers::forThisProcess(milliseconds(300));
            answers->askOnTheWays({dir / "silent/x", dir / "answering/x", dir / "stopped/x", dir / "local/x"});
            std::string out;
            for (const char* name : {"silent/x", "answering/x", "stopped/x", "local/x"}) {
                out += std::string(name) + (answers->mayAsk(dir / name) ? " asked" : " not asked") + "\n";
            }
            struct stat status {};
            out += ::lstat((dir / "answering/x").c_str(), &status) == 0 ? "read through the share\n" : "unread\n";
            // A share that answers again stays silent for the rest of the job; the next job asks it.
            stopped.answerAgain();
            out += answers->mayAsk(dir / "stopped/x") ? "asked again\n" : "still silent\n";
            out += FileSystemAnswers::forThisProcess(milliseconds(2000))->mayAsk(dir / "stopped/x") ? "next job asks\n"
                                                                                                  : "next job silent\n";
            const auto silent = answers->silentMountPoints();
            out += std::to_string(silent.size()) + " silent";
            return out;
        });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result,
              "silent/x not asked\nanswering/x asked\nstopped/x not asked\nlocal/x asked\n"
              "read through the share\nstill silent\nnext job asks\n2 silent");
}

}  // namespace
}  // namespace tovra
