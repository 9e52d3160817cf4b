// The tests' own pass-through share (support/Shares.hpp), a FUSE server of theirs, beside bindfs as
// the control: slow, it gives what bindfs gives, each request after its delay; lookups-only, it answers
// lookups while the kinds of request it stalls wait until they are let go.

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TovraCore/execution/SystemTrasher.hpp"
#include "TovraCore/execution/TrashRestorer.hpp"
#include "TovraCore/platform/FileDescriptor.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/MountTable.hpp"
#include "support/FileFixtures.hpp"
#include "support/Shares.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using namespace std::chrono_literals;
using ShareClock = std::chrono::steady_clock;
using test::ShareRequestKind;
using test::StalledRequests;

// Uses glibc's strerrorname_np so results read as symbolic names such as "EIO" or "EEXIST", which
// the expected texts spell out; a number with no known name comes back as its decimal digits
// instead.
std::string errorName(int error) {
    const char* name = ::strerrorname_np(error);
    return name != nullptr ? name : std::to_string(error);
}

// lstat describes a link at the path itself rather than its target. The fixture's notes.txt gives
// "file of 5 bytes"; a path that no longer exists gives "ENOENT".
std::string statusAt(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return errorName(errno);
    }
    return (S_ISREG(status.st_mode) ? "file of " : "other of ") + std::to_string(status.st_size) + " bytes";
}

// Opens read-only and takes a single read of at most 256 bytes, which holds every fixture file
// whole. A failure at either step gives the error's name; on the lookups-only share with opens
// stalled, this is where "EIO" shows.
std::string contentAt(const std::string& path) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen()) {
        return errorName(errno);
    }
    char bytes[256];
    const ssize_t size = ::read(file.get(), bytes, sizeof bytes);
    return size < 0 ? errorName(errno) : std::string(bytes, static_cast<std::size_t>(size));
}

/// The names in the folder, sorted, but for "." and "..".
std::string listingAt(const std::string& path) {
    // Only a failing opendir yields an error name; readdir's null ends the loop both at the end of
    // the folder and on an error.
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr) {
        return errorName(errno);
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(folder);
    // Sorting makes the text independent of the order each file system returns entries, so bindfs
    // and the pass-through share give the same "a b".
    std::sort(names.begin(), names.end());
    std::string line;
    for (const std::string& name : names) {
        line += (line.empty() ? "" : " ") + name;
    }
    return line;
}

// readlink adds no terminating NUL, so exactly `size` bytes are taken; the fixture's "link" gives
// its relative text "notes.txt".
std::string linkTextAt(const std::string& path) {
    char text[256];
    const ssize_t size = ::readlink(path.c_str(), text, sizeof text);
    return size < 0 ? errorName(errno) : std::string(text, static_cast<std::size_t>(size));
}

/// The same files in every share's source folder.
void fillSource(const std::string& source) {
    // notes.txt holds five bytes, the size the status looks expect; "moving" is what the rename
    // look moves, and "moved" is also five bytes.
    test::writeFile(source + "/notes.txt", "notes");
    test::writeFile(source + "/folder/a", "a");
    test::writeFile(source + "/folder/b", "b");
    test::writeFile(source + "/moving", "moved");
    test::makeLink("notes.txt", source + "/link");
}

/// Whether `condition` came true within `deadline`.
bool cameTrue(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    // The condition is checked before the clock, so a condition already true returns true at once;
    // false comes only once the deadline has passed. Between checks it sleeps 5 ms, so a result
    // may lag the event by about that much.
    const auto until = ShareClock::now() + deadline;
    while (!condition()) {
        if (ShareClock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class PassThroughShare : public ::testing::Test {
protected:
    // Each test reads the mounted views at dir/control, dir/slow and dir/lookups-only; the sources
    // behind them are filled here with the same files so one expected text fits every share.
    void SetUp() override {
        if (!test::canRunWithShareKinds()) {
            GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
        }
        for (const char* source : {"control-source", "slow-source", "lookups-only-source"}) {
            fillSource(dir / source);
        }
    }

    // One temporary folder per test holds the sources and the mount points beneath it.
    const test::TempDir dir;
};

// Each kind of request, those of a move to a Trash among them, on the slow share beside bindfs: the
// same outcome, each after the delay at least.
TEST_F(PassThroughShare, SlowShareGivesWhatBindfsGivesEachAfterTheDelay) {
    // A named operation, run against a share's root, and the text it must give on both shares.
    struct Look {
        const char* name;
        std::function<std::string(const std::string& root)> look;
        const char* expected;
    };
    const std::vector<Look> looks{
        {"status", [](const std::string& root) { return statusAt(root + "/notes.txt"); }, "file of 5 bytes"},
        {"listing", [](const std::string& root) { return listingAt(root + "/folder"); }, "a b"},
        {"read", [](const std::string& root) { return contentAt(root + "/notes.txt"); }, "notes"},
        {"link text", [](const std::string& root) { return linkTextAt(root + "/link"); }, "notes.txt"},
        {"rename",
         [](const std::string& root) {
             return ::rename((root + "/moving").c_str(), (root + "/moved").c_str()) == 0
                        ? contentAt(root + "/moved")
                        : errorName(errno);
         },
         "moved"},
        {"no-replace rename",
         [](const std::string& root) {
             // Both shares are expected to refuse RENAME_NOREPLACE with EINVAL, which also leaves
             // notes.txt in place for the unprivileged read that comes later in the list.
             return ::renameat2(AT_FDCWD, (root + "/notes.txt").c_str(), AT_FDCWD, (root + "/free").c_str(),
                                RENAME_NOREPLACE) == 0
                        ? "renamed"
                        : errorName(errno);
         },
         "EINVAL"},
        {"exclusive file, written and synced",
         [](const std::string& root) {
             const std::string path = root + "/made";
             // O_EXCL must create the file the first time and make the second open fail with
             // EEXIST; the write and fsync must pass through the share as well.
             const FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
             if (!file.isOpen() || ::write(file.get(), "info", 4) != 4 || ::fsync(file.get()) != 0) {
                 return errorName(errno);
             }
             const FileDescriptor again(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
             const std::string refusal = again.isOpen() ? "made twice" : errorName(errno);
             return contentAt(path) + " then " + refusal;
         },
         "info then EEXIST"},
        {"folder made and removed",
         [](const std::string& root) {
             const std::string path = root + "/made-folder";
             // Only when both mkdir and rmdir succeed is the gone folder looked up, giving
             // "ENOENT"; otherwise the failing call's error name is returned.
             return ::mkdir(path.c_str(), 0700) == 0 && ::rmdir(path.c_str()) == 0 ? statusAt(path)
                                                                                   : errorName(errno);
         },
         "ENOENT"},
        {"birth time",
         [](const std::string& root) {
             struct statx status {};
             // STATX_BTIME is only a request; the returned stx_mask says whether a birth time was
             // actually filled in, and both shares are expected to give none.
             if (::statx(AT_FDCWD, (root + "/notes.txt").c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME,
                         &status) != 0) {
                 return errorName(errno);
             }
             return std::string((status.stx_mask & STATX_BTIME) != 0 ? "given" : "none");
         },
         "none"},
        {"read by an unprivileged user",
         [](const std::string& root) {
             // A child failing to report a result shows as "child failed", so it cannot pass for
             // the expected content.
             return test::runUnprivileged([&] { return contentAt(root + "/notes.txt"); })
                 .value_or("child failed");
         },
         "notes"},
    };
    // Each look runs first on bindfs, then on the slow share, and only the slow run is timed. A
    // time under kSlowShareDelay or over kAnsweringShareDeadline adds a note to the line, so the
    // comparison with the expected text fails.
    const auto seen =
        test::runWithSlowShareKinds(dir.path(), test::kSlowShareDelay, 20s, [&](test::SlowShareKinds&) {
            std::string out;
            for (const Look& look : looks) {
                out += std::string(look.name) + ": " + look.look(dir / "control") + " | ";
                const auto started = ShareClock::now();
                out += look.look(dir / "slow");
                const auto took = ShareClock::now() - started;
                out += took < test::kSlowShareDelay           ? " (before the delay)\n"
                       : took > test::kAnsweringShareDeadline ? " (past the deadline)\n"
                                                              : "\n";
            }
            return out;
        });
    // The expected text repeats each look's expected result on both sides of the bar, with no
    // timing note.
    std::string expected;
    for (const Look& look : looks) {
        expected += std::string(look.name) + ": " + look.expected + " | " + look.expected + "\n";
    }
    EXPECT_EQ(seen, expected);
}

// Eight looks at once take about as long as one: the server answers each after the delay, side by side.
TEST_F(PassThroughShare, SlowShareAnswersRequestsSideBySide) {
    // Each look costs a lookup and a status, so answered one at a time eight looks would take 16 ×
    // 300 ms = 4.8 s; the bound checked is 8 × 300 ms = 2.4 s.
    constexpr int kLooks = 8;
    constexpr auto kDelay = 300ms;
    // The files "0" to "7" each hold one byte, so each match reads "file of 1 bytes".
    for (int n = 0; n < kLooks; ++n) {
        test::writeFile(dir / ("slow-source/" + std::to_string(n)), "n");
    }
    const auto seen = test::runWithSlowShareKinds(dir.path(), kDelay, 20s, [&](test::SlowShareKinds&) {
        std::atomic<int> found = 0;
        const auto started = ShareClock::now();
        {
            // jthreads join when this block ends, so the time is taken only after every look has
            // finished.
            std::vector<std::jthread> looks;
            for (int n = 0; n < kLooks; ++n) {
                looks.emplace_back(
                    [&, n] { found += statusAt(dir / ("slow/" + std::to_string(n))) == "file of 1 bytes"; });
            }
        }
        const auto took = ShareClock::now() - started;
        // Each look is a lookup and a status: one at a time, they would take 16 delays.
        return std::to_string(found.load()) + " found" +
               (took < kLooks * kDelay ? "" : ", one after another");
    });
    EXPECT_EQ(seen, "8 found");
}

// Each kind of request stalled alone, all three together, and everything: a call that makes a stalled
// request waits until it is let go and then fails with EIO, while every other kind is answered, lookups
// first among them; the counts say which kinds were answered.
TEST_F(PassThroughShare, LookupsOnlyShareAnswersLookupsWhileStalledRequestsWaitUntilLetGo) {
    // The kind ties a call to the stall flag that holds it and to the share's counter of answered
    // requests of that kind.
    struct Call {
        ShareRequestKind kind;
        const char* name;
        std::function<std::string(const std::string& root)> call;
        const char* expected;
    };
    const std::vector<Call> calls{
        {ShareRequestKind::lookups, "status",
         [](const std::string& root) { return statusAt(root + "/notes.txt"); }, "file of 5 bytes"},
        {ShareRequestKind::opens, "read",
         [](const std::string& root) { return contentAt(root + "/notes.txt"); }, "notes"},
        {ShareRequestKind::listings, "listing",
         [](const std::string& root) { return listingAt(root + "/folder"); }, "a b"},
        {ShareRequestKind::linkTexts, "link text",
         [](const std::string& root) { return linkTextAt(root + "/link"); }, "notes.txt"},
    };
    struct Case {
        const char* name;
        StalledRequests stalled;
    };
    const std::vector<Case> cases{
        {"opens", {.opens = true}},
        {"listings", {.listings = true}},
        {"link texts", {.linkTexts = true}},
        {"all three", {.opens = true, .listings = true, .linkTexts = true}},
        {"everything", {.everything = true}},
    };
    // Lookups have no flag of their own: they are held only when everything is stalled.
    const auto isStalledIn = [](const StalledRequests& stalled, ShareRequestKind kind) {
        return stalled.everything || (kind == ShareRequestKind::opens && stalled.opens) ||
               (kind == ShareRequestKind::listings && stalled.listings) ||
               (kind == ShareRequestKind::linkTexts && stalled.linkTexts);
    };
    const std::string root = dir / "lookups-only";
    const auto seen = test::runWithSlowShareKinds(dir.path(), 0ms, 20s, [&](test::SlowShareKinds& shares) {
        test::PassThroughShare& share = shares.lookupsOnly;
        std::string out;
        for (const Case& stallCase : cases) {
            // Per case: stall, record each kind's answered count, start the stalled calls on
            // threads, wait until the share holds exactly that many, run the other calls here, let
            // go, join, then report each result with whether its count rose.
            share.stall(stallCase.stalled);
            std::vector<std::size_t> answeredBefore;
            for (const Call& call : calls) {
                answeredBefore.push_back(share.answered(call.kind));
            }
            std::vector<std::string> results(calls.size());
            std::atomic<int> returned = 0;
            std::vector<std::thread> waiting;
            for (std::size_t n = 0; n < calls.size(); ++n) {
                if (isStalledIn(stallCase.stalled, calls[n].kind)) {
                    waiting.emplace_back([&, n] {
                        results[n] = calls[n].call(root);
                        ++returned;
                    });
                }
            }
            out += std::string(stallCase.name) + ": ";
            // If the held count never matches within 10 s, the line records both numbers, which
            // makes the comparison fail.
            if (!cameTrue([&] { return share.unanswered() == waiting.size(); }, 10s)) {
                out +=
                    std::to_string(share.unanswered()) + " of " + std::to_string(waiting.size()) + " held, ";
            }
            for (std::size_t n = 0; n < calls.size(); ++n) {
                if (!isStalledIn(stallCase.stalled, calls[n].kind)) {
                    // These run while the stalled calls are still held, showing that the other
                    // kinds, lookups among them, are answered meanwhile.
                    results[n] = calls[n].call(root);
                }
            }
            // Any stalled call that returned before letGo was never really held, and the count
            // says so in the text.
            out +=
                returned == 0 ? "" : std::to_string(returned.load()) + " returned before they were let go, ";
            share.letGo();
            for (std::thread& call : waiting) {
                call.join();
            }
            for (std::size_t n = 0; n < calls.size(); ++n) {
                // A stalled call that was let go fails with EIO and its kind's count does not
                // rise, so it gets no "(answered)" mark.
                const bool wasAnswered = share.answered(calls[n].kind) > answeredBefore[n];
                out +=
                    std::string(calls[n].name) + " " + results[n] + (wasAnswered ? " (answered)" : "") + ", ";
            }
            // After letGo and the joins nothing may still be held, hence "0 held" in every
            // expected line.
            out += std::to_string(share.unanswered()) + " held\n";
        }
        return out;
    });
    std::string expected;
    for (const Case& stallCase : cases) {
        expected += std::string(stallCase.name) + ": ";
        for (const Call& call : calls) {
            expected +=
                std::string(call.name) + " " +
                (isStalledIn(stallCase.stalled, call.kind) ? "EIO"
                                                           : call.expected + std::string(" (answered)")) +
                ", ";
        }
        expected += "0 held\n";
    }
    EXPECT_EQ(seen, expected);
}

// A stalled call nobody lets go ends with EIO after the share's patience, which says it was cut off.
TEST_F(PassThroughShare, StalledCallNobodyLetsGoEndsAfterThePatience) {
    // Opens are stalled with a patience of 300 ms and nobody calls letGo, so the read can only end
    // when the patience runs out.
    const std::string source = dir / "lookups-only-source";
    const std::string mountPoint = dir / "mount";
    test::makeDirs(mountPoint);
    const auto seen = test::runWithPassThroughShareAt(
        source, mountPoint, "tovra-lookups-only", {.stalled = {.opens = true}}, 300ms,
        [&](test::PassThroughShare& share) {
            const std::string read = contentAt(mountPoint + "/notes.txt");
            return read + (share.wasCutOff() ? ", cut off" : ", not cut off");
        });
    // The lambda gives only "EIO, cut off"; the second line of the expected text comes from
    // runWithPassThroughShareAt itself.
    EXPECT_EQ(seen, "EIO, cut off\nthe share was cut off");
}

// Ended while a call waits on a stalled request: the call returns, the mount and the server's process
// are gone, and no descriptor of the share is left in the test's process.
TEST_F(PassThroughShare, EndsWhileACallWaitsAndLeavesNothingBehind) {
    const std::string mountPoint = dir / "mount";
    test::makeDirs(mountPoint);
    // Compares each mount point in the mount info exactly against this test's mount point.
    const auto isMounted = [&] {
        const auto mounts = MountTable::readMountInfo();
        return std::any_of(mounts.begin(), mounts.end(),
                           [&](const auto& mount) { return mount.mountPoint == mountPoint; });
    };
    // The child first enters a private mount namespace, so the share's mount is made and removed
    // within it.
    const auto seen = test::runInChild(
        [] { return test::enterPrivateMountNamespace(); },
        [&] {
            // The descriptor count is taken before the share exists, so anything the share leaves
            // open shows up in the comparison afterwards.
            const std::size_t descriptorsBefore = test::openDescriptorCount();
            std::string result;
            std::thread waiting;
            {
                // With 20 s of patience, longer than the 10 s wait below, the held listing cannot
                // end by patience; it ends when the share ends at the close of this block.
                test::PassThroughShare share(dir / "lookups-only-source", mountPoint, "tovra-lookups-only",
                                             {.stalled = {.listings = true}}, 20s);
                if (!share.isMounted()) {
                    return std::string("not mounted");
                }
                waiting = std::thread([&] { result = listingAt(mountPoint + "/folder"); });
                if (!cameTrue([&] { return share.unanswered() == 1; }, 10s)) {
                    result = "never held";
                }
            }
            // The join comes after the block, so the share is already gone by the time the listing
            // returns.
            waiting.join();
            // Each thing left behind adds a note; only a bare "EIO" passes.
            return result + (isMounted() ? ", still mounted" : "") +
                   (test::childrenOf(::getpid(), "share-server").empty() ? "" : ", server left") +
                   (test::openDescriptorCount() == descriptorsBefore ? "" : ", descriptors left");
        });
    EXPECT_EQ(seen, "EIO");
}

// The test's process dies (a crash, a sanitizer's report) while one of its calls waits on a stalled
// request, which holds that thread in the kernel: the server, a process of its own, still cuts the
// request off after its patience, and the dying process ends instead of hanging for good.
TEST_F(PassThroughShare, ProcessThatDiesWhileACallWaitsStillEnds) {
    const std::string mountPoint = dir / "mount";
    test::makeDirs(mountPoint);
    // The child mounts the share with opens stalled and 500 ms of patience, starts a read on a
    // detached thread, and exits with the share still alive: 0 once the read is held, 3 if the
    // namespace or mount failed, 4 if the read was never held.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!test::enterPrivateMountNamespace()) {
            ::_exit(3);
        }
        // Never destroyed: the process dies with it.
        test::PassThroughShare share(dir / "lookups-only-source", mountPoint, "tovra-lookups-only",
                                     {.stalled = {.opens = true}}, 500ms);
        if (!share.isMounted()) {
            ::_exit(3);
        }
        std::thread([&] { (void)contentAt(mountPoint + "/notes.txt"); }).detach();
        ::_exit(cameTrue([&] { return share.unanswered() == 1; }, 10s) ? 0 : 4);
    }
    int status = 0;
    // Polled with WNOHANG for up to 20 s; the child can only finish exiting after the server's
    // patience releases its held thread.
    const bool ended = cameTrue([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 20s);
    ASSERT_TRUE(ended) << "the process is still held in the kernel";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: not mounted, 4: the call was never held";
}

// Whether a second look at a name reaches the server: always when the kernel keeps nothing, not within
// a second of the first when it keeps what the server answers.
TEST_F(PassThroughShare, KernelKeepsTheAnswersOnlyWhenTold) {
    // For each mode, a first status is taken, then the lookups answered during a second status are
    // counted. Each mode uses its own name, "notes.txt" then "moving", so the first round leaves
    // nothing kept for the second; both files are five bytes.
    const auto seen = test::runWithSlowShareKinds(dir.path(), 0ms, 20s, [&](test::SlowShareKinds& shares) {
        std::string out;
        for (const test::KernelKeeps keeps : {test::KernelKeeps::nothing, test::KernelKeeps::answers}) {
            shares.slow.keep(keeps);
            const std::string path =
                dir / (keeps == test::KernelKeeps::nothing ? "slow/notes.txt" : "slow/moving");
            (void)statusAt(path);
            const std::size_t before = shares.slow.answered(ShareRequestKind::lookups);
            const std::string status = statusAt(path);
            out +=
                status + (shares.slow.answered(ShareRequestKind::lookups) > before ? " asked\n" : " kept\n");
        }
        return out;
    });
    EXPECT_EQ(seen, "file of 5 bytes asked\nfile of 5 bytes kept\n");
}

// A move to the Trash at the top of the slow share and its put back, as on any disk.
TEST_F(PassThroughShare, TrashMoveAndPutBackWorkOnTheSlowShare) {
    // The data home is given to both the trasher and the restorer.
    const std::string dataHome = dir / "data";
    test::makeDirs(dataHome);
    test::writeFile(dir / "slow-source/project/build/out.o", "out");
    const auto seen = test::runWithSlowShareKinds(dir.path(), 20ms, 20s, [&](test::SlowShareKinds&) {
        const std::string item = dir / "slow/project/build";
        // The identity is taken before the move, and the same value is handed to both trash and
        // restore.
        const FileIdentity identity = test::identityOf(item);
        SystemTrasher trasher(dataHome, FileSystemCalls::system(), test::shareDeadlines());
        const TrashResult moved = trasher.trash(item, identity);
        if (!moved.trashedPath) {
            return std::string("not moved");
        }
        // Dropping the temporary folder's path and its slash leaves
        // "slow/.Trash-<uid>/files/build", the Trash at the top of the share named after the
        // effective user id.
        std::string out = moved.trashedPath->substr(dir.path().size() + 1) + ": " +
                          contentAt(*moved.trashedPath + "/out.o") + "\n";
        const auto answers = FileSystemAnswers::forThisProcess(test::shareDeadlines());
        const RestoreOutcome back = TrashRestorer::restore(
            {*moved.trashedPath, item, identity}, item, dataHome, FileSystemCalls::system(), answers.get());
        // Restoring must report the item back at its own path, and its content must read the same
        // as before.
        out += back == RestoreOutcome::restored(item) ? "back: " + contentAt(item + "/out.o") : "not back";
        // After the put back, the Trash's files and info folders must both be empty, shown as "[]
        // []".
        const std::string trash = dir / ("slow/.Trash-" + std::to_string(::geteuid()));
        return out + ", in the Trash: [" + listingAt(trash + "/files") + "] [" + listingAt(trash + "/info") +
               "]";
    });
    EXPECT_EQ(seen, "slow/.Trash-" + std::to_string(::geteuid()) +
                        "/files/build: out\nback: out, in the Trash: [] []");
}

}  // namespace
}  // namespace tovra
