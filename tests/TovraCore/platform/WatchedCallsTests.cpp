// A job's own calls on real shares: bindfs that answers at once (the control), a share that answers every
// request after 100 ms, and one that answers lookups and leaves opens, listings or link texts unanswered.

#include "TovraCore/platform/WatchedCalls.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "TovraCore/platform/FileDescriptor.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/Requesters.hpp"
#include "support/FileFixtures.hpp"
#include "support/Shares.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr milliseconds kStalledDeadline{300};

/// The deadlines of these tests: a share that answers slowly is given the ordinary 2 s, ten times what
/// one of its calls takes and less than a job's calls there take together; the share that leaves
/// requests unanswered a short one.
AnswerDeadlines deadlines() {
    return AnswerDeadlines(test::kAnsweringShareDeadline, {{"fuse.tovra-slow", kAnswerDeadline},
                                                           {"fuse.tovra-lookups-only", kStalledDeadline}});
}

/// Each kind of call a job makes, on the share at `root` (a folder "f" with a file and a link to it).
struct CallKind {
    const char* name;
    int (*call)(const std::string& root);
};

int statusCall(const std::string& root) {
    struct stat status {};
    return Watched::fstatat(AT_FDCWD, (root + "/f/file").c_str(), &status, AT_SYMLINK_NOFOLLOW);
}

int openCall(const std::string& root) {
    const FileDescriptor file(Watched::openat(AT_FDCWD, (root + "/f/file").c_str(), O_RDONLY | O_CLOEXEC));
    char byte = 0;
    return file.isOpen() && Watched::read(file.get(), &byte, 1) == 1 ? 0 : -1;
}

int listingCall(const std::string& root) {
    const FileDescriptor folder(
        Watched::openat(AT_FDCWD, (root + "/f").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    char buffer[4096];
    return folder.isOpen() && Watched::getdents64(folder.get(), buffer, sizeof buffer) > 0 ? 0 : -1;
}

int linkTextCall(const std::string& root) {
    char text[64];
    return Watched::readlinkat(AT_FDCWD, (root + "/f/link").c_str(), text, sizeof text) == 4 ? 0 : -1;
}

const CallKind kCalls[] = {
    {"status", statusCall}, {"open", openCall}, {"listing", listingCall}, {"link text", linkTextCall}};

/// Each call of `kCalls` on `root` by one job, as "name: ok" or the errno's name, with "late" where it
/// took longer than `patience`.
std::string callsOf(const std::string& root, milliseconds patience) {
    const auto answers = FileSystemAnswers::forThisProcess(deadlines());
    const WatchScope watch(*answers);
    std::string out;
    for (const CallKind& kind : kCalls) {
        const auto started = Clock::now();
        errno = 0;
        const int rc = kind.call(root);
        const int error = errno;
        out += std::string(kind.name) + ": " +
               (rc == 0              ? "ok"
                : error == ETIMEDOUT ? "timed out"
                                     : std::strerror(error));
        out += Clock::now() - started > patience ? " (late)" : "";
        out += ", ";
    }
    out += answers->mayAsk(root) ? "asked" : "silent";
    return out;
}

TEST(WatchedCalls, ARequestOfAnyKindThatAShareLeavesUnansweredEndsTheJobsWaitAndNothingMoreIsSentThere) {
    // With each kind of request left unanswered in turn, and all three: the job's call of that kind
    // ends by the deadline, and the rest of the job sends the share nothing. The share that answers each
    // request after 100 ms, and bindfs, answer every call. At most one thread, the share's requester,
    // is held at a time, and a later job counts the share as silent without another.
    if (!test::canRunWithShareKinds()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    const test::TempDir dir;
    for (const char* kind : {"control", "slow", "lookups-only"}) {
        const std::string source = dir / (std::string(kind) + "-source");
        test::writeFile(source + "/f/file", "x");
        test::makeLink("file", source + "/f/link");
    }
    const auto seen = test::runWithSlowShareKinds(
        dir.path(), test::kSlowShareDelay, std::chrono::seconds(30), [&](test::SlowShareKinds& shares) {
            const milliseconds patience = kStalledDeadline + std::chrono::seconds(2);
            std::string out = "control: " + callsOf(dir / "control", patience) + "\n";
            out += "slow: " + callsOf(dir / "slow", patience) + "\n";
            for (const auto& [name, stalled] : test::kLookupsOnlyStalls) {
                shares.lookupsOnly.stall(stalled);
                out += std::string(name) + " stalled: " + callsOf(dir / "lookups-only", patience) + "\n";
                out += "  held: " + std::to_string(test::threadsWaitingOnShares());
                // A later job, while the requester is held: silent at once, and no thread more.
                const auto started = Clock::now();
                const auto later = FileSystemAnswers::forThisProcess(deadlines());
                const WatchScope watch(*later);
                const bool failed = statusCall(dir / "lookups-only") != 0 && errno == ETIMEDOUT;
                out += std::string(failed && Clock::now() - started < milliseconds(100)
                                       ? ", next job silent at once"
                                       : ", next job waited") +
                       ", held: " + std::to_string(test::threadsWaitingOnShares()) + "\n";
                shares.lookupsOnly.stall({});
                shares.lookupsOnly.letGo();
            }
            return out;
        });
    ASSERT_TRUE(seen.has_value()) << "the child failed";
    EXPECT_EQ(
        *seen,
        "control: status: ok, open: ok, listing: ok, link text: ok, asked\n"
        "slow: status: ok, open: ok, listing: ok, link text: ok, asked\n"
        "opens stalled: status: ok, open: timed out, listing: timed out, link text: timed out, silent\n"
        "  held: 1, next job silent at once, held: 1\n"
        "listings stalled: status: ok, open: ok, listing: timed out, link text: timed out, silent\n"
        "  held: 1, next job silent at once, held: 1\n"
        "link texts stalled: status: ok, open: ok, listing: ok, link text: timed out, silent\n"
        "  held: 1, next job silent at once, held: 1\n"
        "all three stalled: status: ok, open: timed out, listing: timed out, link text: timed out, silent\n"
        "  held: 1, next job silent at once, held: 1\n");
}

TEST(WatchedCalls, AShareThatKeepsAnsweringIsAskedToTheEndHoweverLongItsNamesTakeTogether) {
    // 30 names on the share that answers each lookup after 100 ms: three seconds together, more than its
    // deadline, and each answer comes well within it, so the share is answering. The same names on a
    // share that answers nothing are silent by its deadline.
    if (!test::canRunWithShareKinds()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    const test::TempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i) {
        names.push_back("item-" + std::to_string(i));
        test::writeFile(dir / ("slow-source/" + names.back()), "x");
        test::writeFile(dir / ("lookups-only-source/" + names.back()), "x");
    }
    const auto seen = test::runWithSlowShareKinds(
        dir.path(), test::kSlowShareDelay, std::chrono::seconds(30), [&](test::SlowShareKinds& shares) {
            std::string out;
            for (const char* kind : {"slow", "lookups-only"}) {
                if (std::string(kind) == "lookups-only") {
                    shares.lookupsOnly.fallSilent();
                }
                std::vector<std::string> paths;
                for (const std::string& name : names) {
                    paths.push_back(dir / (std::string(kind) + "/" + name));
                }
                const auto answers = FileSystemAnswers::forThisProcess(deadlines());
                const auto started = Clock::now();
                answers->askOnTheWays(paths);
                const auto took = Clock::now() - started;
                std::size_t asked = 0;
                for (const std::string& path : paths) {
                    asked += answers->hasAnsweredOnTheWay(path) ? 1 : 0;
                }
                out += std::string(kind) + ": " + std::to_string(asked) + " asked, " +
                       (took > kAnswerDeadline           ? "longer than its deadline"
                        : took < std::chrono::seconds(3) ? "by its deadline"
                                                         : "late") +
                       "\n";
            }
            shares.lookupsOnly.letGo();
            return out;
        });
    ASSERT_TRUE(seen.has_value()) << "the child failed";
    EXPECT_EQ(*seen, "slow: 30 asked, longer than its deadline\nlookups-only: 0 asked, by its deadline\n");
}

}  // namespace
}  // namespace tovra
