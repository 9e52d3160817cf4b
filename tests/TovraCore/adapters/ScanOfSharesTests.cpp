// Scans of folders that lie on, or hold, file systems that may not answer: a share that never answers,
// bindfs that answers, bindfs whose server stopped, a share that answers for its root and never for a
// name, each beside a local folder. Nothing waits past the scan's deadline, and what was not scanned is
// named.

#include <sys/mount.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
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
/// "DIR": the findings' paths, then the issues' keys and paths, each sorted.
std::string scanOf(const std::string& home, const std::vector<std::string>& folders, const std::string& dir) {
    ScanOptions options;
    options.selectedRoots = folders;
    options.largeFileThreshold = 50'000'000;
    options.installerThreshold = 50'000'000;
    options.answerDeadline = test::shareDeadlines();
    const DiskScanner scanner{DefaultAdapters::all(),
                              RuleBook::load(),
                              test::noToolRunner(),
                              std::make_shared<test::FixedProcessListing>(),
                              home,
                              3};
    const ScanSession session = scanner.scan(options, {}, nullptr, {});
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

}  // namespace
}  // namespace tovra
