#include "TovraCore/platform/FileSystemAnswers.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "TovraCore/platform/HeldHelpers.hpp"
#include "support/ScriptedAnswers.hpp"
#include "support/Shares.hpp"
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

/// `text` with every `dir` in it written as "DIR".
std::string withDirShown(std::string text, const std::string& dir) {
    for (auto at = text.find(dir); at != std::string::npos; at = text.find(dir, at)) {
        text.replace(at, dir.size(), "DIR");
    }
    return text;
}

const auto kShares = tableOf({mountOf(1, "/", "ext4"), mountOf(2, "/mnt/a", "nfs4"), mountOf(3, "/mnt/a/b", "fuse.sshfs"),
                              mountOf(4, "/mnt/a/b/local", "ext4"), mountOf(5, "/mnt/c", "cifs"),
                              mountOf(6, "/mnt/vm", "virtiofs"), mountOf(7, "/mnt/box", "vboxsf")});

TEST(FileSystemAnswers, AsksTheNamesOnTheWayOfEachFileSystemTheShallowestFirstAndLocalOnesNever) {
    test::ScriptedAsker script;
    FileSystemAnswers answers([] { return kShares; }, milliseconds(100), script.asker());

    EXPECT_TRUE(answers.mayAsk("/home/al/x"));
    EXPECT_TRUE(script.calls.empty());
    // The local disk mounted inside the share is reached through both shares: of each, the names down
    // to the next mount point.
    EXPECT_TRUE(answers.mayAsk("/mnt/a/b/local/x"));
    EXPECT_EQ(script.calls, (std::vector<std::vector<std::string>>{{"/mnt/a"}, {"/mnt/a/b"}}));
    // A name not looked up yet is asked, and only that name; one that answered is not asked again.
    EXPECT_TRUE(answers.mayAsk("/mnt/a/b/y/z"));
    EXPECT_EQ(script.calls.back(), (std::vector<std::string>{"/mnt/a/b/y", "/mnt/a/b/y/z"}));
    EXPECT_TRUE(answers.mayAsk("/mnt/a/b/y"));
    EXPECT_TRUE(answers.mayAsk("/mnt/a"));
    EXPECT_EQ(script.calls.size(), 3U);
    // A virtual machine's shares of its host's folders are asked too.
    EXPECT_TRUE(answers.mayAsk("/mnt/vm/z"));
    EXPECT_TRUE(answers.mayAsk("/mnt/box/z"));
    EXPECT_EQ(script.calls.size(), 5U);
    EXPECT_EQ(script.calls.back(), (std::vector<std::string>{"/mnt/box", "/mnt/box/z"}));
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
    EXPECT_EQ(script.calls, (std::vector<std::vector<std::string>>{{"/mnt/a"}, {"/mnt/c", "/mnt/c/x"}}));
    EXPECT_EQ(answers.silentOnTheWay("/mnt/a/b/local/x"), "/mnt/a");
    EXPECT_EQ(answers.silentOnTheWay("/mnt/c/x"), std::nullopt);
    EXPECT_EQ(answers.silentOnTheWay("/home/al"), std::nullopt);
    EXPECT_EQ(answers.silentMountPoints(), std::vector<std::string>{"/mnt/a"});
}

TEST(FileSystemAnswers, AFileSystemWhoseRootAnswersAndWhoseNamesDoNotIsSilentForTheJob) {
    test::ScriptedAsker script;
    script.replies["/mnt/c/dl"] = Reply::silent;
    FileSystemAnswers answers([] { return kShares; }, milliseconds(100), script.asker());

    EXPECT_TRUE(answers.mayAsk("/mnt/c"));
    EXPECT_FALSE(answers.mayAsk("/mnt/c/dl/x"));
    EXPECT_EQ(script.calls, (std::vector<std::vector<std::string>>{{"/mnt/c"}, {"/mnt/c/dl", "/mnt/c/dl/x"}}));
    // Silent as one that answers nothing: its root and its other names too, without another question.
    EXPECT_FALSE(answers.mayAsk("/mnt/c"));
    EXPECT_FALSE(answers.mayAsk("/mnt/c/other"));
    EXPECT_EQ(answers.silentOnTheWay("/mnt/c/other"), "/mnt/c");
    EXPECT_EQ(script.calls.size(), 2U);
    EXPECT_EQ(answers.silentMountPoints(), std::vector<std::string>{"/mnt/c"});
}

TEST(FileSystemAnswers, ManyWaysAreAskedTogetherOneQuestionPerFileSystemWithOneDeadline) {
    test::ScriptedAsker script;
    script.replies["/mnt/c"] = Reply::silent;
    FileSystemAnswers answers([] { return kShares; }, milliseconds(100), script.asker());

    answers.askOnTheWays({"/mnt/a/b/x", "/mnt/c/y", "/mnt/a/z", "/home/al"});
    // The first file system of every way at once, each with every name the ways need there; then what
    // lies behind the answers.
    ASSERT_EQ(script.questions.size(), 2U);
    ASSERT_EQ(script.questions[0].size(), 2U);
    EXPECT_EQ(script.questions[0][0].names, (std::vector<std::string>{"/mnt/a", "/mnt/a/z"}));
    EXPECT_EQ(script.questions[0][1].names, (std::vector<std::string>{"/mnt/c", "/mnt/c/y"}));
    EXPECT_EQ(script.calls[1], (std::vector<std::string>{"/mnt/a/b", "/mnt/a/b/x"}));
    EXPECT_TRUE(answers.mayAsk("/mnt/a/b/x"));
    EXPECT_TRUE(answers.mayAsk("/mnt/a/z"));
    EXPECT_FALSE(answers.mayAsk("/mnt/c/y"));
    EXPECT_EQ(script.calls.size(), 2U);
}

TEST(FileSystemAnswers, NamesBeyondWhatOneHelperIsGivenAreAskedByTheNextQuestion) {
    test::ScriptedAsker script;
    FileSystemAnswers answers([] { return kShares; }, milliseconds(100), script.asker());
    std::vector<std::string> paths;
    for (int i = 0; i < 100; ++i) {
        paths.push_back("/mnt/c/" + std::to_string(i) + std::string(4000, 'x'));
    }

    answers.askOnTheWays(paths);
    ASSERT_GE(script.questions.size(), 2U);
    std::size_t asked = 0;
    for (const auto& call : script.questions) {
        ASSERT_EQ(call.size(), 1U);
        std::size_t bytes = 0;
        for (const std::string& name : call.front().names) {
            bytes += name.size() + 1;
        }
        EXPECT_LE(bytes, 256U * 1024U);
        asked += call.front().names.size();
    }
    EXPECT_EQ(asked, paths.size() + 1);  // the mount point once
    EXPECT_TRUE(std::all_of(paths.begin(), paths.end(), [&](const auto& path) { return answers.mayAsk(path); }));
}

TEST(FileSystemAnswers, AFileSystemWhoseEarlierHelperIsStillHeldIsSilentWithoutAQuestion) {
    test::ScriptedAsker script;
    script.held = {"/mnt/c"};
    FileSystemAnswers answers([] { return kShares; }, milliseconds(100), script.asker());

    EXPECT_FALSE(answers.mayAsk("/mnt/c/x"));
    EXPECT_TRUE(answers.mayAsk("/mnt/a/y"));
    EXPECT_EQ(script.calls, (std::vector<std::vector<std::string>>{{"/mnt/a", "/mnt/a/y"}}));
    EXPECT_EQ(answers.silentOnTheWay("/mnt/c/x"), "/mnt/c");
    EXPECT_EQ(answers.silentMountPoints(), std::vector<std::string>{"/mnt/c"});
    // Silent for the rest of this job; the next job, once the helper has ended, asks again.
    script.held.clear();
    EXPECT_FALSE(answers.mayAsk("/mnt/c/x"));
    FileSystemAnswers next([] { return kShares; }, milliseconds(100), script.asker());
    EXPECT_TRUE(next.mayAsk("/mnt/c/x"));
    EXPECT_EQ(script.calls.back(), (std::vector<std::string>{"/mnt/c", "/mnt/c/x"}));
}

TEST(FileSystemAnswers, EachFileSystemIsGivenTheDeadlineOfItsTypeLocalDisksThroughFuseTimeToWake) {
    const auto table =
        tableOf({mountOf(1, "/", "ext4"), mountOf(2, "/media/usb", "fuseblk"), mountOf(3, "/mnt/c", "cifs"),
                 mountOf(4, "/mnt/t", "fuse.test"), mountOf(5, "/srv/pool", "fuse.mergerfs")});
    struct Case {
        const char* name;
        AnswerDeadlines deadlines;
        milliseconds disk, share, test, pool;
    };
    const Case cases[] = {
        {"default", {}, kWakingDiskDeadline, kAnswerDeadline, kAnswerDeadline, kWakingDiskDeadline},
        {"short", milliseconds(300), kWakingDiskDeadline, milliseconds(300), milliseconds(300),
         kWakingDiskDeadline},
        {"longer than waking", milliseconds(20'000), milliseconds(20'000), milliseconds(20'000),
         milliseconds(20'000), milliseconds(20'000)},
        {"by type",
         {milliseconds(300), {{"fuseblk", milliseconds(50)}, {"fuse.test", milliseconds(7)}}},
         milliseconds(50),
         milliseconds(300),
         milliseconds(7),
         kWakingDiskDeadline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScriptedAsker script;
        FileSystemAnswers answers([table] { return table; }, c.deadlines, script.asker());
        answers.askOnTheWays({"/media/usb/x", "/mnt/c/x", "/mnt/t/x", "/srv/pool/x"});
        ASSERT_EQ(script.questions.size(), 1U);
        ASSERT_EQ(script.questions[0].size(), 4U);
        EXPECT_EQ(script.questions[0][0].deadline, c.disk);
        EXPECT_EQ(script.questions[0][1].deadline, c.share);
        EXPECT_EQ(script.questions[0][2].deadline, c.test);
        EXPECT_EQ(script.questions[0][3].deadline, c.pool);
    }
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
                return std::find(call.begin(), call.end(), "/net/server/") != call.end();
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
    // The name is looked up as a folder, which mounts it; then the names of what it mounted.
    EXPECT_EQ(script.calls, (std::vector<std::vector<std::string>>{
                                {"/net/server/"}, {"/net/server", "/net/server/home", "/net/server/home/x"}}));
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(answers.table()->back().mountPoint, "/net/server");
    // Another name below the automount point is another server.
    EXPECT_FALSE(answers.mayAsk("/net/gone/x"));
    EXPECT_EQ(answers.silentOnTheWay("/net/gone/x"), "/net/gone");
    // A direct automount point mounts on the way to any name below it.
    EXPECT_TRUE(answers.mayAsk("/data"));
    EXPECT_EQ(script.calls.back(), std::vector<std::string>{"/data/"});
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
    EXPECT_TRUE(answers.hasAnsweredOnTheWay("/mnt/a"));
    // A name of an answering file system that was never looked up has not answered.
    EXPECT_FALSE(answers.hasAnsweredOnTheWay("/mnt/a/y"));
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
    // Silent after a while, counting the names it was asked.
    class SlowSilence final : public FileSystemAsker {
    public:
        [[nodiscard]] bool isHeld(const FileSystemQuestion&) const override { return false; }
        [[nodiscard]] std::vector<Reply> ask(const std::vector<FileSystemQuestion>& questions,
                                             std::stop_token) override {
            questions_ += static_cast<int>(questions.size());
            std::this_thread::sleep_for(milliseconds(50));
            return std::vector<Reply>(questions.size(), Reply::silent);
        }
        std::atomic<int> questions_ = 0;
    };
    const auto asker = std::make_shared<SlowSilence>();
    FileSystemAnswers answers([] { return kShares; }, milliseconds(100), asker);
    std::vector<std::jthread> threads;
    std::atomic<int> allowed = 0;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] { allowed += answers.mayAsk("/mnt/c/x" + std::to_string(i % 2)) ? 1 : 0; });
    }
    threads.clear();
    EXPECT_EQ(asker->questions_.load(), 1);
    EXPECT_EQ(allowed.load(), 0);
}

// Real file systems: a share whose server never reads a request, bindfs that answers, bindfs whose server
// was stopped, and a share that answers for its root and never for a name, each beside a local folder.
TEST(FileSystemAnswers, RealSharesAreToldApartByTheirAnswersToTheNamesOnTheWay) {
    if (!test::canRunWithShareKinds()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    const test::TempDir dir;
    for (const char* name : {"silent", "answering", "stopped", "source/x", "local/x"}) {
        test::makeDirs(dir / name);
    }
    const auto result = test::runWithShareKinds(dir.path(), milliseconds(20'000), [&](test::ShareKinds& shares) {
        shares.stopped.fallSilent();
        // Its root answers, as the status of the whole file system would: a job that asks nothing else
        // finds it answering.
        std::string out = FileSystemAnswers::forThisProcess(test::shareDeadlines())->mayAsk(dir / "root-only")
                              ? "root-only alone asked\n"
                              : "root-only alone not asked\n";
        const auto answers = FileSystemAnswers::forThisProcess(test::shareDeadlines());
        const std::vector<std::string> names{"silent/x",    "answering/x", "answering/missing/x",
                                             "stopped/x",   "root-only",   "root-only/x",
                                             "local/x"};
        std::vector<std::string> paths;
        for (const std::string& name : names) {
            paths.push_back(dir / name);
        }
        const auto started = std::chrono::steady_clock::now();
        answers->askOnTheWays(paths);
        const auto took = std::chrono::steady_clock::now() - started;
        for (const std::string& name : names) {
            out += name + (answers->hasAnsweredOnTheWay(dir / name) ? " asked" : " not asked") + "\n";
        }
        // The shares that did not answer were waited for as long as their own short deadline, not the
        // long one of a share that answers.
        out += took < test::kSilentShareDeadline + std::chrono::seconds(3) ? "in time\n" : "late\n";
        struct stat status {};
        out += ::lstat((dir / "answering/x").c_str(), &status) == 0 ? "read through the share\n" : "unread\n";
        // A share that answers again stays silent for the rest of the job; the next job asks it.
        shares.stopped.answerAgain();
        out += answers->mayAsk(dir / "stopped/x") ? "asked again\n" : "still silent\n";
        // It answers again: once its helper was let go (the root-only share's stays held), the next job
        // asks it, with the deadline of a share that answers.
        for (int tries = 0; tries < 1000 && HeldHelpers::heldCount() > 1; ++tries) {
            std::this_thread::sleep_for(milliseconds(10));
        }
        out += FileSystemAnswers::forThisProcess(test::kAnsweringShareDeadline)->mayAsk(dir / "stopped/x")
                   ? "next job asks\n"
                   : "next job silent\n";
        out += std::to_string(answers->silentMountPoints().size()) + " silent";
        return withDirShown(out, dir.path());
    });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result,
              "root-only alone asked\nsilent/x not asked\nanswering/x asked\nanswering/missing/x asked\nstopped/x not asked\n"
              "root-only not asked\nroot-only/x not asked\nlocal/x asked\nin time\nread through the share\n"
              "still silent\nnext job asks\n3 silent");
}

TEST(FileSystemAnswers, JobsAskingAShareWhoseServerIsGoneLeaveAtMostOneHelperHeld) {
    // Ten jobs one after another, each asking a share whose server read their questions and never
    // answers: the first one's helper is held in the kernel, and the others find it held and count the
    // share as silent at once, without a helper of their own. The control: ten jobs asking bindfs that
    // answers leave no helper behind.
    if (!test::canRunWithShareKinds()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    const test::TempDir dir;
    for (const char* name : {"silent", "answering", "stopped", "source/dl"}) {
        test::makeDirs(dir / name);
    }
    const auto result = test::runWithShareKinds(dir.path(), milliseconds(20'000), [&](test::ShareKinds& shares) {
        std::string out;
        for (const std::string share : {"answering", "root-only"}) {
            if (share == "root-only") {
                shares.rootOnly.fallSilent();
            }
            int silent = 0;
            std::chrono::steady_clock::duration longest{};
            for (int job = 0; job < 10; ++job) {
                const auto answers = FileSystemAnswers::forThisProcess(test::shareDeadlines());
                const auto started = std::chrono::steady_clock::now();
                silent += answers->mayAsk(dir / (share + "/dl")) ? 0 : 1;
                longest = std::max(longest, std::chrono::steady_clock::now() - started);
            }
            out += share + ": " + std::to_string(silent) + " silent, " +
                   std::to_string(test::childrenOf(::getpid(), "sh").size()) + " helpers, " +
                   std::to_string(HeldHelpers::heldCount()) + " held, " +
                   (longest < test::kSilentShareDeadline + std::chrono::seconds(3) ? "in time" : "late") +
                   "\n";
        }
        return out;
    });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result,
              "answering: 0 silent, 0 helpers, 0 held, in time\n"
              "root-only: 10 silent, 1 helpers, 1 held, in time\n");
}

}  // namespace
}  // namespace tovra
