// Scans of folders that lie on, or hold, file systems that may not answer: a share that never answers,
// bindfs that answers, bindfs whose server stopped, a share that answers for its root and never for a
// name, each beside a local folder. Nothing waits past the scan's deadline, and what was not scanned is
// named.

#include <sys/mount.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TovraCore/adapters/DefaultAdapters.hpp"
#include "TovraCore/engine/DiskScanner.hpp"
#include "TovraCore/platform/UserFolders.hpp"
#include "support/FileFixtures.hpp"
#include "support/ScanFixture.hpp"
#include "support/Shares.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

/// What a scan of `folders` for the user whose home is `home` found and told, with `dir` written as
/// "DIR": the findings' paths, then the issues' keys and paths, each sorted. With `stop`, the scan is
/// stopped that long after it started.
std::string scanOf(const std::string& home, const std::vector<std::string>& folders, const std::string& dir,
                   const AnswerDeadlines& deadlines = test::shareDeadlines(),
                   std::optional<std::chrono::milliseconds> stopAfter = std::nullopt) {
    ScanOptions options;
    options.selectedRoots = folders;
    options.largeFileThreshold = 50'000'000;
    options.installerThreshold = 50'000'000;
    options.answerDeadline = deadlines;
    const DiskScanner scanner{DefaultAdapters::all(),
                              RuleBook::load(),
                              test::noToolRunner(),
                              std::make_shared<test::FixedProcessListing>(),
                              home,
                              3};
    std::stop_source stop;
    std::jthread stopper;
    if (stopAfter) {
        stopper = std::jthread([&stop, stopAfter](std::stop_token cancelled) {
            std::mutex mutex;
            std::condition_variable_any never;
            std::unique_lock lock(mutex);
            if (!never.wait_for(lock, cancelled, *stopAfter, [] { return false; })) {
                stop.request_stop();
            }
        });
    }
    const ScanSession session = scanner.scan(options, {}, nullptr, stop.get_token());
    const auto shown = [&](std::string path) {
        return path.starts_with(dir) ? "DIR" + path.substr(dir.size()) : path;
    };
    std::vector<std::string> found;
    for (const Finding& finding : session.findings) {
        found.push_back(shown(finding.primaryPath().value_or("?")));
    }
    std::vector<std::string> issues;
    for (const ScanIssue& issue : session.issues) {
        issues.push_back(issue.message.key + " " + shown(issue.path.value_or("")));
    }
    std::sort(found.begin(), found.end());
    std::sort(issues.begin(), issues.end());
    std::string out;
    for (const std::string& path : found) {
        out += path + " ";
    }
    out += "|";
    for (const std::string& issue : issues) {
        out += " " + issue;
    }
    return out + (session.cancelled ? " (cancelled)" : "");
}

TEST(ScanOfShares, TheDefaultFoldersWithTheDownloadFolderOnAShareAreScannedAsFarAsTheyAnswer) {
    // The Download folder linked onto a share. The default scan folders, found as the window finds them
    // (asking nothing), keep it; the scan walks it where the share answers, and otherwise names it as not
    // answering and goes on with the rest: also where the share answers for its root and not for the
    // folder's name. A scan of other folders ends normally and finds what is there.
    if (!test::canRunWithShareKinds()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    const test::DefaultXdgFolders defaults;
    const test::TempDir dir;
    const std::vector<std::string> kinds{"local", "answering", "silent", "stopped", "root-only"};
    for (const std::string& content : {dir / "source", dir / "local"}) {
        test::writeSparseFile(content + "/dl/setup.iso", 60'000'000);
    }
    test::writeSparseFile(dir / "data/movie.mkv", 60'000'000);
    for (const std::string& kind : kinds) {
        test::makeDirs(dir / kind);
        test::writeSparseFile(dir / ("home-" + kind + "/Documents/film.mkv"), 60'000'000);
        test::makeLink(dir / (kind + "/dl"), dir / ("home-" + kind + "/Downloads"));
    }
    const auto seen =
        test::runWithShareKinds(dir.path(), std::chrono::seconds(20), [&](test::ShareKinds& shares) {
            shares.stopped.fallSilent(std::chrono::seconds(15));
            std::string out;
            for (const std::string& kind : kinds) {
                const std::string home = dir / ("home-" + kind);
                int error = 0;
                auto table = MountTable::readMountTable(error);
                const auto window = FileSystemAnswers::askingNothing(
                    std::make_shared<const std::vector<MountTable::MountEntry>>(
                        table.value_or(std::vector<MountTable::MountEntry>{})));
                const auto folders = defaultScanFolders(readUserFolders(home, *window), *window);
                out += kind + ": " + scanOf(home, folders, dir.path()) + "\n";
                out += kind + ", other folders: " + scanOf(home, {dir / "data"}, dir.path()) + "\n";
            }
            return out;
        });
    ASSERT_TRUE(seen.has_value()) << "the child failed";
    EXPECT_EQ(*seen,
              "local: DIR/home-local/Documents/film.mkv DIR/local/dl/setup.iso |\n"
              "local, other folders: DIR/data/movie.mkv |\n"
              "answering: DIR/answering/dl/setup.iso DIR/home-answering/Documents/film.mkv |\n"
              "answering, other folders: DIR/data/movie.mkv |\n"
              "silent: DIR/home-silent/Documents/film.mkv | issue.didNotAnswer DIR/home-silent/Downloads\n"
              "silent, other folders: DIR/data/movie.mkv |\n"
              "stopped: DIR/home-stopped/Documents/film.mkv | issue.didNotAnswer DIR/home-stopped/Downloads\n"
              "stopped, other folders: DIR/data/movie.mkv |\n"
              "root-only: DIR/home-root-only/Documents/film.mkv | issue.didNotAnswer DIR/home-root-only/Downloads\n"
              "root-only, other folders: DIR/data/movie.mkv |\n");
}

TEST(ScanOfShares, WhatIsMountedInsideAScanFolderAndIsNotScannedIsNamed) {
    // Inside the scan folder: a local disk, bindfs that answers, a share that never answers, and a plain
    // folder; the cache folder of the user is linked onto another share that never answers. The disks
    // that answered are other file systems, which the scan does not cross into; the shares that did not
    // answer are named as such. The plain folder is walked.
    if (!test::canMountSilentShare() || !test::hasBindfs()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    const test::DefaultXdgFolders defaults;
    const test::TempDir dir;
    for (const char* folder : {"data/usb", "data/bind", "data/share", "cache-share", "source"}) {
        test::makeDirs(dir / folder);
    }
    test::writeSparseFile(dir / "data/plain/movie.mkv", 60'000'000);
    test::writeSparseFile(dir / "source/movie.mkv", 60'000'000);
    test::makeDirs(dir / "home");
    test::makeLink(dir / "cache-share/cache", dir / "home/.cache");
    const auto seen = test::runWithSilentShares(
        std::chrono::seconds(10),
        [&](test::SilentShares& shares) {
            return shares.mount(dir / "data/share") && shares.mount(dir / "cache-share") &&
                   ::mount("tovra-test", (dir / "data/usb").c_str(), "tmpfs", 0, "size=1m") == 0;
        },
        [&](test::SilentShares&) {
            test::AnsweringShare answering(dir / "source", dir / "data/bind");
            if (!answering.isMounted()) {
                return std::string("bindfs did not mount");
            }
            return scanOf(dir / "home", {dir / "data"}, dir.path());
        });
    ASSERT_TRUE(seen.has_value()) << "the child failed";
    EXPECT_EQ(
        *seen,
        "DIR/data/plain/movie.mkv | issue.didNotAnswer DIR/data/share issue.didNotAnswer DIR/home/.cache "
        "issue.otherFileSystemNotScanned DIR/data/bind issue.otherFileSystemNotScanned DIR/data/usb");
}

/// The default scan folders of the user whose home is `home`, found as the window finds them (asking
/// nothing).
std::vector<std::string> windowsScanFolders(const std::string& home) {
    int error = 0;
    auto table = MountTable::readMountTable(error);
    const auto window =
        FileSystemAnswers::askingNothing(std::make_shared<const std::vector<MountTable::MountEntry>>(
            table.value_or(std::vector<MountTable::MountEntry>{})));
    return defaultScanFolders(readUserFolders(home, *window), *window);
}

/// The deadlines of the scans beside the slow shares: the share that answers every request after 100 ms
/// gets the ordinary 2 s, less than its scan's requests take together; the one that leaves requests
/// unanswered a short one.
AnswerDeadlines slowShareDeadlines() {
    return AnswerDeadlines(
        test::kAnsweringShareDeadline,
        {{"fuse.tovra-slow", kAnswerDeadline}, {"fuse.tovra-lookups-only", test::kSilentShareDeadline}});
}

TEST(ScanOfShares, AHomeOnAShareThatAnswersSlowlyIsScannedAsOneThatAnswersAtOnce) {
    // A home on a share that answers every request after 100 ms (sshfs or SMB over a far link), beside
    // the same home on bindfs: the same findings, nothing named as not answering, although the scan's
    // questions to the share take longer together than its deadline.
    if (!test::canRunWithShareKinds()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    const test::DefaultXdgFolders defaults;
    const test::TempDir dir;
    for (const char* kind : {"control", "slow"}) {
        const std::string home = dir / (std::string(kind) + "-source/home");
        test::writeSparseFile(home + "/Downloads/setup.iso", 60'000'000);
        test::writeSparseFile(home + "/Documents/film.mkv", 60'000'000);
        test::writeFile(home + "/Documents/app/package.json", R"({"name": "app"})");
        test::writeFileOfSize(home + "/Documents/app/node_modules/left-pad/index.js", 300'000);
        test::makeDirs(home + "/Desktop");
    }
    const auto seen = test::runWithSlowShareKinds(
        dir.path(), test::kSlowShareDelay, std::chrono::seconds(60),
        [&](test::SlowShareKinds&) {
            std::string out;
            for (const std::string kind : {"control", "slow"}) {
                const std::string home = dir / (kind + "/home");
                std::string scanned =
                    scanOf(home, windowsScanFolders(home), dir.path(), slowShareDeadlines());
                for (auto at = scanned.find("DIR/" + kind); at != std::string::npos;
                     at = scanned.find("DIR/" + kind)) {
                    scanned.replace(at, 4 + kind.size(), "HOME");
                }
                out += kind + ": " + scanned + "\n";
            }
            return out;
        },
        test::KernelKeeps::answers);
    ASSERT_TRUE(seen.has_value()) << "the child failed";
    const std::string found =
        "HOME/home/Documents/app/node_modules HOME/home/Documents/film.mkv "
        "HOME/home/Downloads/setup.iso |\n";
    EXPECT_EQ(*seen, "control: " + found + "slow: " + found);
}

TEST(ScanOfShares, ADownloadFolderOnAShareThatAnswersLookupsAndNotTheRestHoldsUpNoScan) {
    // The Download folder linked onto a share whose link dropped: it answers lookups from its cache and
    // leaves opens, listings or link texts (each alone, then all three) unanswered; the folder there is a
    // link itself. The scan of the default folders and of another folder each end by the share's
    // deadline and a few seconds, find what lies elsewhere, and name the folder where a request of the
    // scan's went unanswered. Beside it, the same on bindfs and on the share that answers slowly.
    if (!test::canRunWithShareKinds()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    const test::DefaultXdgFolders defaults;
    const test::TempDir dir;
    const std::vector<std::string> kinds{"control", "slow", "lookups-only"};
    test::writeSparseFile(dir / "data/movie.mkv", 60'000'000);
    for (const std::string& kind : kinds) {
        test::writeSparseFile(dir / (kind + "-source/dl-real/setup.iso"), 60'000'000);
        test::makeLink("dl-real", dir / (kind + "-source/dl"));
        test::writeSparseFile(dir / ("home-" + kind + "/Documents/film.mkv"), 60'000'000);
        test::makeLink(dir / (kind + "/dl"), dir / ("home-" + kind + "/Downloads"));
    }
    const auto seen = test::runWithSlowShareKinds(
        dir.path(), test::kSlowShareDelay, std::chrono::seconds(60), [&](test::SlowShareKinds& shares) {
            std::string out;
            const auto scanned = [&](const std::string& name, const std::string& kind) {
                const std::string home = dir / ("home-" + kind);
                for (const bool isOther : {false, true}) {
                    const auto started = std::chrono::steady_clock::now();
                    const std::string found = scanOf(
                        home, isOther ? std::vector<std::string>{dir / "data"} : windowsScanFolders(home),
                        dir.path(), slowShareDeadlines());
                    // The share that answers slowly takes its time; no other holds a scan.
                    const bool inTime =
                        kind == "slow" || std::chrono::steady_clock::now() - started <
                                              test::kSilentShareDeadline + std::chrono::seconds(4);
                    out += name + (isOther ? ", other folder: " : ": ") + found + (inTime ? "" : " (late)") +
                           "\n";
                }
            };
            scanned("control", "control");
            scanned("slow", "slow");
            for (const auto& [name, stalled] : test::kLookupsOnlyStalls) {
                shares.lookupsOnly.stall(stalled);
                scanned(name, "lookups-only");
                shares.lookupsOnly.stall({});
                shares.lookupsOnly.letGo();
            }
            return out;
        });
    ASSERT_TRUE(seen.has_value()) << "the child failed";
    EXPECT_EQ(
        *seen,
        "control: DIR/control/dl-real/setup.iso DIR/home-control/Documents/film.mkv |\n"
        "control, other folder: DIR/data/movie.mkv |\n"
        "slow: DIR/home-slow/Documents/film.mkv DIR/slow/dl-real/setup.iso |\n"
        "slow, other folder: DIR/data/movie.mkv |\n"
        "opens: DIR/home-lookups-only/Documents/film.mkv DIR/lookups-only/dl-real/setup.iso |\n"
        "opens, other folder: DIR/data/movie.mkv |\n"
        "listings: DIR/home-lookups-only/Documents/film.mkv | issue.didNotAnswer DIR/lookups-only/dl-real\n"
        "listings, other folder: DIR/data/movie.mkv |\n"
        "link texts: DIR/home-lookups-only/Documents/film.mkv | issue.didNotAnswer "
        "DIR/home-lookups-only/Downloads\n"
        "link texts, other folder: DIR/data/movie.mkv |\n"
        "all three: DIR/home-lookups-only/Documents/film.mkv | issue.didNotAnswer "
        "DIR/home-lookups-only/Downloads\n"
        "all three, other folder: DIR/data/movie.mkv |\n");
}

TEST(ScanOfShares, ScansStoppedWhileAShareHoldsThemLeaveOneThreadHeldAtMost) {
    // Scan and Stop four times while the Download folder lies on a share that leaves listings
    // unanswered: each scan ends soon after its stop, and one thread at most (the share's requester)
    // waits on the share afterwards, never the scan's walkers or adapters.
    if (!test::canRunWithShareKinds()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    const test::DefaultXdgFolders defaults;
    const test::TempDir dir;
    for (int i = 0; i < 20; ++i) {
        test::writeFile(dir / ("lookups-only-source/dl/f" + std::to_string(i) + "/x"), "x");
    }
    test::writeSparseFile(dir / "home/Documents/film.mkv", 60'000'000);
    test::makeLink(dir / "lookups-only/dl", dir / "home/Downloads");
    const auto seen = test::runWithSlowShareKinds(
        dir.path(), test::kSlowShareDelay, std::chrono::seconds(60), [&](test::SlowShareKinds& shares) {
            shares.lookupsOnly.stall({.listings = true});
            // A deadline longer than the scans last, so that each is held until its stop.
            const AnswerDeadlines patient(test::kAnsweringShareDeadline,
                                          {{"fuse.tovra-lookups-only", std::chrono::seconds(30)}});
            std::string out;
            for (int scan = 0; scan < 4; ++scan) {
                const auto started = std::chrono::steady_clock::now();
                const std::string found = scanOf(dir / "home", windowsScanFolders(dir / "home"), dir.path(),
                                                 patient, std::chrono::milliseconds(300));
                const bool soon = std::chrono::steady_clock::now() - started < std::chrono::seconds(3);
                out += (found.ends_with("(cancelled)") ? "stopped" : "not stopped: " + found) +
                       (soon ? "" : " (late)") + ", held: " + std::to_string(test::threadsWaitingOnShares()) +
                       "\n";
            }
            shares.lookupsOnly.letGo();
            return out;
        });
    ASSERT_TRUE(seen.has_value()) << "the child failed";
    EXPECT_EQ(*seen, "stopped, held: 1\nstopped, held: 1\nstopped, held: 1\nstopped, held: 1\n");
}

}  // namespace
}  // namespace tovra
