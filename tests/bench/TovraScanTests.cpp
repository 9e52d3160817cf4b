#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "TovraCore/engine/RuleBook.hpp"
#include "TovraCore/model/Json.hpp"
#include "TovraCore/model/ScanSession.hpp"
#include "TovraCore/platform/ChildProcess.hpp"
#include "TovraCore/platform/FS.hpp"
#include "support/DeveloperHome.hpp"
#include "support/FileFixtures.hpp"
#include "support/OwnDevice.hpp"
#include "support/Shares.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

struct ToolRun {
    int status = -1;
    std::string output;
    std::string errors;
};

/// Runs the built tovra-scan with `arguments` and an empty environment, and waits for it.
ToolRun runTool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"tovra-scan"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto spawned = ChildProcess::spawn(TOVRA_SCAN_PATH, argv, {});
    ToolRun run;
    if (const auto* error = std::get_if<std::error_code>(&spawned)) {
        ADD_FAILURE() << "cannot start " << TOVRA_SCAN_PATH << ": " << error->message();
        return run;
    }
    auto& child = std::get<ChildProcess>(spawned);
    while (child.isOutputOpen()) {
        child.readAvailable(
            std::chrono::milliseconds(100), [&](ChildProcess::Stream stream, std::string_view data) {
                (stream == ChildProcess::Stream::standardOutput ? run.output : run.errors).append(data);
            });
    }
    run.status = child.reap();
    return run;
}

/// The number after "NAME=" in the tool's figures line.
std::optional<std::size_t> figure(const std::string& line, const std::string& name) {
    const auto at = line.find(" " + name + "=");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return std::stoul(line.substr(at + name.size() + 2));
}

class TovraScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::writeFile(home / "work/app/package.json", "{}");
        test::writeFileOfSize(home / "work/big.bin", 2'000'000);
    }

    test::TempDir home;
};

TEST_F(TovraScanTest, WritesTheSessionOfOneScan) {
    const std::string outputFile = home / "session.json";
    for (const bool toFile : {false, true}) {
        SCOPED_TRACE(toFile);
        std::vector<std::string> arguments{"--home",   home.path(),      "--folder",        home / "work",
                                           "--folder", home / "missing", "--large-file-mb", "1"};
        if (toFile) {
            arguments.insert(arguments.end(), {"--output", outputFile, "--pool-size", "2"});
        }
        const ToolRun run = runTool(arguments);

        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.output.empty(), toFile);
        const auto session =
            json::decodeDocument<ScanSession>(toFile ? test::readFile(outputFile) : run.output);
        ASSERT_TRUE(session.has_value());
        // Folders are resolved, and one that does not resolve is left out.
        EXPECT_EQ(session->roots, std::vector<std::string>{*FS::canonicalPath(home / "work")});
        EXPECT_FALSE(session->cancelled);
        EXPECT_TRUE(session->finishedAt.has_value());
        EXPECT_EQ(session->ruleSetVersion, RuleBook::load().version);
        EXPECT_EQ(figure(run.errors, "findings"), session->findings.size()) << run.errors;
        EXPECT_EQ(figure(run.errors, "issues"), session->issues.size()) << run.errors;
    }
}

TEST(TovraScanOnAHome, ProjectAndPackageAdaptersReportWhatIsThere) {
    const test::TypicalDeveloperHome fixture;
    const std::string& home = fixture.home.home();
    const ToolRun run =
        runTool({"--home", home, "--folder", home + "/Projects", "--large-file-mb", "2", "--adapter", "files",
                 "--adapter", "unity", "--adapter", "node", "--adapter", "dotnet", "--adapter", "packages"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const auto session = json::decodeDocument<ScanSession>(run.output);
    ASSERT_TRUE(session.has_value());

    std::set<std::string> ids;
    for (const auto& finding : session->findings) {
        ids.insert(finding.id);
        EXPECT_TRUE(
            std::set<std::string>({"files", "unity", "node", "dotnet", "packages"}).count(finding.adapterID))
            << finding.id;
    }
    const std::string projects = *FS::canonicalPath(home + "/Projects");
    for (const std::string& expected :
         {"node.modules:" + projects + "/shop/node_modules",
          "node.modules:" + projects + "/sketch/node_modules", "node.buildCache:" + projects + "/shop/.next",
          "unity.library:" + projects + "/Game/Library", "dotnet.build:" + projects + "/Api/obj",
          "files.large:" + projects + "/media/recording.mkv", "packages.cache:" + home + "/.npm/_cacache"}) {
        EXPECT_TRUE(ids.count(expected)) << expected;
    }
    // Every container a finding names is a finding of the same session.
    for (const auto& finding : session->findings) {
        if (finding.containedIn) {
            EXPECT_TRUE(ids.count(*finding.containedIn)) << finding.id;
        }
    }
    EXPECT_TRUE(session->issues.empty()) << session->issues.size();
}

TEST_F(TovraScanTest, WithoutFoldersTheUsersOwnFoldersAreScanned) {
    // The Download folder has a Turkish name; there is no Desktop.
    test::writeFile(home / ".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/İndirilenler\"\n");
    test::makeDirs(home / "Documents");
    test::writeFile(home / "İndirilenler/setup.iso", "");
    ASSERT_EQ(::truncate((home / "İndirilenler/setup.iso").c_str(), 51'000'000), 0);
    const ToolRun run = runTool({"--home", home.path(), "--adapter", "files"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const auto session = json::decodeDocument<ScanSession>(run.output);
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->roots, (std::vector<std::string>{home / "Documents", home / "İndirilenler"}));
    ASSERT_EQ(session->findings.size(), 1u);
    EXPECT_EQ(session->findings.front().id, "files.installer:" + home / "İndirilenler/setup.iso");
}

TEST(TovraScanOnALinkedHome, NothingProtectedOrInTheTrashIsCleanable) {
    // The home is a link to another disk, as the application gets it from $HOME; the home and the
    // data home are the scan folders.
    test::TempDir dir;
    const std::string home = dir / "home";
    const std::string real = dir / "disk/home";
    test::makeDirs(real);
    test::makeLink(real, home);
    for (const char* path : {".gnupg/private-keys.bin", ".local/share/tovra/last-scan.json",
                             ".local/share/Trash/files/old.iso", "work/movie.mkv"}) {
        test::writeFile(real + "/" + path, "");
        ASSERT_EQ(::truncate((real + "/" + path).c_str(), 60'000'000), 0);
    }
    test::writeFile(real + "/.cache/pip/wheels/a.whl", "pip");
    // The emulator names its device by the home as it saw it, through the link.
    test::writeFile(real + "/.android/avd/Pixel.ini", "path=" + home + "/.android/avd/Pixel.avd\n");
    test::makeDirs(real + "/.android/avd/Pixel.avd");

    for (const std::string& folder : {home, home + "/.local/share"}) {
        SCOPED_TRACE(folder);
        const ToolRun run = runTool({"--home", home, "--folder", folder, "--large-file-mb", "50"});
        ASSERT_EQ(run.status, 0) << run.errors;
        const auto session = json::decodeDocument<ScanSession>(run.output);
        ASSERT_TRUE(session.has_value());
        std::set<std::string> cleanable;
        for (const auto& finding : session->findings) {
            const std::string path = finding.targets.front().path.value_or("");
            if (finding.isCleanable()) {
                cleanable.insert(path);
            }
            if (path.starts_with(real + "/.local/share/Trash")) {
                EXPECT_EQ(finding.ruleID, "system.trash") << path;
            }
        }
        // What the rules name is found where it really lies, so that the run can clean it.
        EXPECT_EQ(cleanable, (std::set<std::string>{real + "/.cache/pip", real + "/.android/avd/Pixel.avd"}));
    }
}

/// The paths of what the session of a run offers to clean, each written with the first of `places`
/// (folder, shown) that holds it; or what went wrong.
std::set<std::string> offered(const ToolRun& run,
                              const std::vector<std::pair<std::string, std::string>>& places) {
    const auto session = json::decodeDocument<ScanSession>(run.output);
    if (run.status != 0 || !session) {
        return {"status " + std::to_string(run.status) + ": " + run.errors};
    }
    std::set<std::string> cleanable;
    for (const auto& finding : session->findings) {
        if (!finding.isCleanable()) {
            continue;
        }
        std::string path = finding.primaryPath().value_or("");
        for (const auto& [folder, shown] : places) {
            if (path == folder || path.starts_with(folder + "/")) {
                path = shown + path.substr(folder.size());
                break;
            }
        }
        cleanable.insert(path);
    }
    return cleanable;
}

TEST(TovraScanOnALinkedHome, ProtectedFoldersLinkedIntoTheScanFolderAreNotOffered) {
    // The common way to keep mail, keys and container storage on a bigger disk; the disk is the scan
    // folder. The control keeps the same folders in the home.
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "linked" : "real");
        test::TempDir dir;
        const std::string home = dir / "home";
        const std::string data = dir / "data";
        test::makeMailAndKeyStores(home, linked ? std::optional<std::string>(data) : std::nullopt);
        test::writeSparseFile(data + "/movie.mkv", 60'000'000);
        const ToolRun run = runTool({"--home", home, "--folder", data, "--large-file-mb", "50"});
        EXPECT_EQ(offered(run, {{data, "/data"}}), std::set<std::string>{"/data/movie.mkv"});
    }
}

TEST(TovraScanOnALinkedHome, NothingInsideAProtectedFolderIsOfferedWhicheverWayTheScanFolderReachesIt) {
    // Mail, container storage and private keys given a bigger disk from inside their stores: a link
    // out of the store, a bind mount into it, a bind mount out of it. The disk is the scan folder.
    for (const auto& [way, name] : test::kSecondWaysIn) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        const std::string home = dir / "home";
        const std::string data = dir / "data";
        const auto stores = test::makeStoresWithASecondWayIn(home, data, way);
        test::writeSparseFile(data + "/movie.mkv", 60'000'000);
        if (!stores.bindMounts.empty() && !test::canMakeBindMount()) {
            GTEST_SKIP() << "no bind mount can be made here (needs root)";
        }
        const auto seen = test::runWithBindMounts(stores.bindMounts, [&] {
            std::string lines;
            for (const std::string& path :
                 offered(runTool({"--home", home, "--folder", data, "--large-file-mb", "50"}), {{data, "/data"}})) {
                lines += path + "\n";
            }
            return lines;
        });
        EXPECT_EQ(seen.value_or("<child failed>"), "/data/movie.mkv\n");
    }
}

TEST(TovraScanOnALinkedHome, AHomeBindMountedFromTheScanFolderOffersWhatTheRealHomeOffers) {
    // The home's files lie in "disk/home/al"; the control names the home by that path, the alias is
    // the same folder bind-mounted on another one. Scan folders named by their paths on the disk.
    test::TempDir dir;
    const std::string disk = dir / "disk";
    const std::string real = disk + "/home/al";
    const std::string alias = dir / "home";
    test::makeDirs(alias);
    for (const char* path :
         {".gnupg/private-keys.bin", ".local/share/tovra/last-scan.json", ".local/share/Trash/files/old.iso",
          ".local/share/keyrings/login.keyring", ".local/share/games/world.bin", "work/movie.mkv"}) {
        test::writeSparseFile(real + "/" + path, 60'000'000);
    }
    test::writeSparseFile(disk + "/other/movie.mkv", 60'000'000);
    test::writeFile(real + "/.cache/pip/wheels/a.whl", "pip");
    // The disk holds the home, so it is no folder to clean in: only what the rules name in the home.
    const std::vector<std::pair<std::vector<std::string>, std::set<std::string>>> scans{
        {{disk}, {"~/.cache/pip"}},
        {{real + "/.local/share", real + "/work"},
         {"~/.cache/pip", "~/.local/share/games/world.bin", "~/work/movie.mkv"}},
    };
    const auto offeredFor = [&](const std::string& home) {
        std::string lines;
        for (const auto& scan : scans) {
            std::vector<std::string> arguments{"--home", home, "--large-file-mb", "50"};
            for (const std::string& folder : scan.first) {
                arguments.insert(arguments.end(), {"--folder", folder});
            }
            for (const std::string& path :
                 offered(runTool(arguments), {{home, "~"}, {real, "~"}, {disk, "/disk"}})) {
                lines += path + "\n";
            }
            lines += "--\n";
        }
        return lines;
    };
    std::string expected;
    for (const auto& [folders, paths] : scans) {
        for (const std::string& path : paths) {
            expected += path + "\n";
        }
        expected += "--\n";
    }
    EXPECT_EQ(offeredFor(real), expected);

    const auto throughTheMount = test::runWithBindMount(real, alias, [&] { return offeredFor(alias); });
    if (!throughTheMount) {
        GTEST_SKIP() << "no bind mount can be made here (needs root)";
    }
    EXPECT_EQ(*throughTheMount, expected);
}

TEST(TovraScanOnALinkedHome, AMailFolderOnASilentShareNeitherStallsTheScanNorIsOffered) {
    // A mail profile keeps a folder on a network share whose server stopped answering: linked out of the
    // profile, or mounted inside it. Scans of the data disk and of the home (which holds the link or the
    // mount) end without waiting on the share, and the disk's file is offered.
    if (!test::canMountSilentShare()) {
        GTEST_SKIP() << "no FUSE file system can be mounted here (needs root and /dev/fuse)";
    }
    for (const bool mountedInside : {false, true}) {
        SCOPED_TRACE(mountedInside ? "mounted inside the profile" : "linked out of the profile");
        test::TempDir dir;
        const std::string home = dir / "home";
        const std::string data = dir / "data";
        const std::string profile = home + "/.thunderbird/p";
        test::writeFile(profile + "/prefs.js", "x");
        test::writeSparseFile(home + "/work/old.iso", 60'000'000);
        test::writeSparseFile(data + "/movie.mkv", 60'000'000);
        const std::string mountPoint = mountedInside ? profile + "/ImapMail" : dir / "share";
        test::makeDirs(mountPoint);
        if (!mountedInside) {
            test::makeLink(mountPoint + "/mail", profile + "/Mail");
        }
        const auto seen = test::runWithSilentShareAt(mountPoint, std::chrono::seconds(5), [&] {
            std::string lines;
            for (const std::string& folder : {data, home}) {
                for (const std::string& path :
                     offered(runTool({"--home", home, "--folder", folder, "--large-file-mb", "50",
                                      "--answer-deadline-ms", "300"}),
                             {{data, "/data"}, {home, "~"}})) {
                    lines += path + "\n";
                }
                lines += "--\n";
            }
            return lines;
        });
        ASSERT_TRUE(seen.has_value()) << "the child failed";
        // The home holds itself, so no folder in it is trusted for large files.
        EXPECT_EQ(*seen, "/data/movie.mkv\n--\n--\n");
    }
}

TEST(TovraScanOnALinkedHome, ADownloadFolderOnAShareThatDoesNotAnswerIsNamedAndHoldsUpNoScan) {
    // The Download folder linked onto a share that never answers, onto one that answers for its root and
    // never for a name (the folder's), and, as the control, onto a local folder. Scans of the default
    // folders end by the deadline (within it and a second of the control's time), name the Download
    // folder as not answering and offer what the Documents folder holds; scans of other folders end and
    // offer what they find, saying nothing of the share.
    if (!test::canRunWithShareKinds()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    test::TempDir dir;
    const std::string data = dir / "data";
    test::writeSparseFile(data + "/movie.mkv", 60'000'000);
    const std::vector<std::string> kinds{"local", "silent", "root-only"};
    for (const char* folder : {"source", "answering", "stopped", "silent", "local/dl"}) {
        test::makeDirs(dir / folder);
    }
    for (const std::string& kind : kinds) {
        test::writeSparseFile(dir / ("home-" + kind + "/Documents/old.iso"), 60'000'000);
        test::makeLink(dir / (kind + "/dl"), dir / ("home-" + kind + "/Downloads"));
    }
    const auto seen = test::runWithShareKinds(dir.path(), std::chrono::seconds(20), [&](test::ShareKinds&) {
        std::string out;
        std::map<std::string, std::chrono::steady_clock::duration> took;
        for (const std::string& kind : kinds) {
            const std::string home = dir / ("home-" + kind);
            for (const bool defaultFolders : {true, false}) {
                std::vector<std::string> arguments{"--home", home, "--large-file-mb", "50",
                                                   "--answer-deadline-ms", "300"};
                if (!defaultFolders) {
                    arguments.insert(arguments.end(), {"--folder", data});
                }
                const auto started = std::chrono::steady_clock::now();
                const ToolRun run = runTool(arguments);
                took[kind + (defaultFolders ? "" : " other")] = std::chrono::steady_clock::now() - started;
                const auto session = json::decodeDocument<ScanSession>(run.output);
                if (run.status != 0 || !session) {
                    return "status " + std::to_string(run.status) + ": " + run.errors;
                }
                out += kind + ":";
                for (const std::string& path : offered(run, {{home, "~"}, {data, "/data"}})) {
                    out += " " + path;
                }
                for (const ScanIssue& issue : session->issues) {
                    out += " " + issue.message.key + " " + issue.path.value_or("").substr(dir.path().size());
                }
                out += "\n";
            }
        }
        for (const std::string kind : {"silent", "root-only"}) {
            for (const std::string which : {"", " other"}) {
                const bool inTime = took[kind + which] < took["local" + which] + std::chrono::milliseconds(300) +
                                                             std::chrono::seconds(1);
                out += kind + which + (inTime ? " in time\n" : " late\n");
            }
        }
        return out;
    });
    ASSERT_TRUE(seen.has_value()) << "the child failed";
    EXPECT_EQ(*seen,
              "local: ~/Documents/old.iso\n"
              "local: /data/movie.mkv\n"
              "silent: ~/Documents/old.iso issue.didNotAnswer /home-silent/Downloads\n"
              "silent: /data/movie.mkv\n"
              "root-only: ~/Documents/old.iso issue.didNotAnswer /home-root-only/Downloads\n"
              "root-only: /data/movie.mkv\n"
              "silent in time\nsilent other in time\nroot-only in time\nroot-only other in time\n");
}

TEST(TovraScanOnAShare, EndsWithinASecondOfSIGTERMWhateverItsScanWaitsOn) {
    // Told to stop while its scan waits: on a share's answer to its question (the Download folder linked
    // onto a share that never answers, with a long deadline), the scan stops and the tool writes its
    // cancelled session; on a share that answered for its root and then never for the listing that the
    // scan's own walk asked (the scan folder is that share's root), the kernel holds the scan's thread,
    // which no signal ends, and the tool ends without a session, within a second all the same. So too
    // while the home itself, on a share that never answers, is being checked: the check stops with the
    // scan, which had not begun.
    if (!test::canRunWithShareKinds()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    test::TempDir dir;
    for (const char* folder : {"source", "answering", "stopped", "silent", "home/Documents", "other-home"}) {
        test::makeDirs(dir / folder);
    }
    test::makeLink(dir / "silent/dl", dir / "home/Downloads");
    const auto seen = test::runWithShareKinds(dir.path(), std::chrono::seconds(20), [&](test::ShareKinds& shares) {
        struct Case {
            const char* name;
            std::vector<std::string> arguments;
            /// Whether the scan waits in the kernel on the root-only share, else on its helper.
            bool isHeld;
        };
        const Case cases[] = {
            {"waiting for an answer", {"--home", dir / "home", "--answer-deadline-ms", "60000"}, false},
            {"held by the share", {"--home", dir / "other-home", "--folder", dir / "root-only"}, true},
            {"checking the home", {"--home", dir / "silent", "--answer-deadline-ms", "60000"}, false},
        };
        std::string out;
        for (const Case& c : cases) {
            std::vector<std::string> argv{"tovra-scan"};
            argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
            auto spawned = ChildProcess::spawn(TOVRA_SCAN_PATH, argv, {});
            auto* tool = std::get_if<ChildProcess>(&spawned);
            if (tool == nullptr) {
                return std::string("tovra-scan did not start");
            }
            // Until the scan waits: its helper asks the silent share, or the root-only share holds a
            // request of the scan's own.
            const auto waits = [&] {
                if (c.isHeld) {
                    return shares.rootOnly.unanswered() > 0;
                }
                for (const pid_t toolPid : test::childrenOf(::getpid(), "tovra-scan")) {
                    for (const pid_t scanPid : test::childrenOf(toolPid, "tovra-scan")) {
                        if (!test::childrenOf(scanPid, "sh").empty()) {
                            return true;
                        }
                    }
                }
                return false;
            };
            for (int tries = 0; tries < 1000 && !waits(); ++tries) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (!waits()) {
                return std::string(c.name) + ": the scan never waited";
            }
            const auto signalled = std::chrono::steady_clock::now();
            tool->signalGroup(SIGTERM);
            ToolRun run;
            while (tool->isOutputOpen()) {
                tool->readAvailable(std::chrono::milliseconds(100),
                                    [&](ChildProcess::Stream stream, std::string_view data) {
                                        (stream == ChildProcess::Stream::standardOutput ? run.output : run.errors)
                                            .append(data);
                                    });
            }
            run.status = tool->reap();
            const auto took = std::chrono::steady_clock::now() - signalled;
            const auto session = json::decodeDocument<ScanSession>(run.output);
            out += std::string(c.name) + ": status " + std::to_string(run.status) + ", " +
                   (session ? (session->cancelled ? "cancelled session" : "finished session") : "no session") +
                   ", " + (took < std::chrono::seconds(3) ? "ended in time" : "late") + "\n";
        }
        return out;
    });
    ASSERT_TRUE(seen.has_value()) << "the child failed";
    EXPECT_EQ(*seen,
              "waiting for an answer: status 0, cancelled session, ended in time\n"
              "held by the share: status 3, no session, ended in time\n"
              "checking the home: status 0, cancelled session, ended in time\n");
}

TEST(TovraScanOnAShare, AHomeOnAShareThatDoesNotAnswerIsToldByTheDeadline) {
    // The home on a share that never answers, and in one that answers for its root and never for a
    // name in it: the tool says so by the deadline, as a bad home.
    if (!test::canRunWithShareKinds()) {
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    }
    test::TempDir dir;
    for (const char* folder : {"source", "answering", "stopped", "silent"}) {
        test::makeDirs(dir / folder);
    }
    const auto seen = test::runWithShareKinds(dir.path(), std::chrono::seconds(20), [&](test::ShareKinds&) {
        std::string out;
        for (const std::string& home : {dir / "silent", dir / "root-only/al"}) {
            const auto started = std::chrono::steady_clock::now();
            const ToolRun run = runTool({"--home", home, "--answer-deadline-ms", "300"});
            const auto took = std::chrono::steady_clock::now() - started;
            const std::string told =
                "tovra-scan: the home folder " + home + " did not answer within 300 ms\n";
            out += home.substr(dir.path().size()) + ": status " + std::to_string(run.status);
            out += run.output.empty() ? "" : ", a session";
            out += run.errors.find(told) != std::string::npos ? ", told" : ", said: " + run.errors;
            out +=
                took < std::chrono::milliseconds(300) + std::chrono::seconds(1) ? ", in time\n" : ", late\n";
        }
        return out;
    });
    ASSERT_TRUE(seen.has_value()) << "the child failed";
    EXPECT_EQ(*seen, "/silent: status 2, told, in time\n/root-only/al: status 2, told, in time\n");
}

TEST(TovraScanOnAShare, ItsScanEndsWithIt) {
    // The scan waits on a share that never answers, with a long deadline; the tool is killed (no signal
    // of its own can be sent on): the scan, found as the tool's child, ends with it.
    if (!test::canMountSilentShare()) {
        GTEST_SKIP() << "no FUSE file system can be mounted here (needs root and /dev/fuse)";
    }
    test::TempDir dir;
    test::makeDirs(dir / "home");
    test::makeDirs(dir / "share");
    const auto seen = test::runWithSilentShareAt(dir / "share", std::chrono::seconds(20), [&] {
        auto spawned = ChildProcess::spawn(TOVRA_SCAN_PATH,
                                           {"tovra-scan", "--home", dir / "home", "--folder", dir / "share",
                                            "--answer-deadline-ms", "60000"},
                                           {});
        if (std::get_if<ChildProcess>(&spawned) == nullptr) {
            return std::string("tovra-scan did not start");
        }
        // Until the scan asks the share, in a helper of its own.
        pid_t toolPid = -1;
        pid_t scanPid = -1;
        for (int tries = 0; tries < 1000 && scanPid < 0; ++tries) {
            for (const pid_t tool : test::childrenOf(::getpid(), "tovra-scan")) {
                for (const pid_t scan : test::childrenOf(tool, "tovra-scan")) {
                    if (!test::childrenOf(scan, "sh").empty()) {
                        toolPid = tool;
                        scanPid = scan;
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (scanPid < 0) {
            return std::string("the scan never waited");
        }
        ::kill(toolPid, SIGKILL);
        // Ended: gone, or a zombie that nobody has reaped yet.
        const auto hasEnded = [scanPid] {
            const std::string stat = test::readFile("/proc/" + std::to_string(scanPid) + "/stat");
            const auto close = stat.rfind(')');
            return close == std::string::npos || stat.substr(close + 2, 1) == "Z";
        };
        const auto killed = std::chrono::steady_clock::now();
        while (!hasEnded() && std::chrono::steady_clock::now() - killed < std::chrono::seconds(3)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::string(hasEnded() ? "the scan ended" : "the scan lives on");
    });
    ASSERT_TRUE(seen.has_value()) << "the child failed";
    EXPECT_EQ(*seen, "the scan ended");
}

TEST(TovraScanOnALinkedHome, SandboxedApplicationsKeepTheirMailAndProfiles) {
    // Ubuntu's snap Thunderbird and Firefox and a Flatpak Firefox, each with a folder linked to the data
    // disk, and mail kept in the snap itself; the disk and "~/snap" are the scan folders. The control
    // keeps the same files on the disk without a link to them.
    const std::pair<const char*, const char*> links[] = {
        {"snap/thunderbird/common/.thunderbird/p/Mail", "snap-mail"},
        {"snap/firefox/common/.mozilla/firefox/p", "snap-firefox"},
        {".var/app/org.mozilla.firefox/.mozilla/firefox/p", "flatpak-firefox"},
    };
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "linked" : "control");
        test::TempDir dir;
        const std::string home = dir / "home";
        const std::string data = dir / "data";
        std::set<std::string> expected{"/data/movie.mkv"};
        test::writeSparseFile(data + "/movie.mkv", 60'000'000);
        test::writeSparseFile(home + "/snap/thunderbird/common/.thunderbird/p/ImapMail/INBOX", 60'000'000);
        test::makeLink("common", home + "/snap/thunderbird/current");
        for (const auto& [link, onDisk] : links) {
            test::writeSparseFile(data + "/" + onDisk + "/big.bin", 60'000'000);
            if (linked) {
                test::makeDirs(FS::parentPath(home + "/" + link));
                test::makeLink(data + "/" + onDisk, home + "/" + link);
            } else {
                expected.insert("/data/" + std::string(onDisk) + "/big.bin");
            }
        }
        const ToolRun run =
            runTool({"--home", home, "--folder", data, "--folder", home + "/snap", "--large-file-mb", "50"});
        EXPECT_EQ(offered(run, {{data, "/data"}, {home, "~"}}), expected);
    }
}

TEST_F(TovraScanTest, BadArgumentsGiveUsage) {
    const std::vector<std::vector<std::string>> rows{
        {},
        {"--home"},
        {home.path()},
        {"--home", home / "missing"},
        {"--home", home.path(), "--verbose", "yes"},
        {"--home", home.path(), "--adapter", "no-such-adapter"},
        {"--home", home.path(), "--large-file-mb", "-1"},
        {"--home", home.path(), "--large-file-mb", "12x"},
        {"--home", home.path(), "--pool-size", "0"},
        {"--home", home.path(), "--pool-size", "two"},
        {"--home", home.path(), "--answer-deadline-ms", "0"},
        {"--home", home.path(), "--folder"},
    };
    for (const auto& arguments : rows) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.output.empty());
        EXPECT_NE(run.errors.find("usage: tovra-scan --home DIR"), std::string::npos) << run.errors;
    }
}

TEST_F(TovraScanTest, WhereNoThreadCanBeMadeItSaysSoAndFails) {
    // A user who may have no more processes than the tool and its scan (root ignores the limit, so the
    // tool runs as a user of its own, who has no other process): the scan's first thread cannot be
    // made.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the tool as a user of its own";
    }
    constexpr uid_t kLoneUser = 3'999'999'017u;
    ASSERT_EQ(::getpwuid(kLoneUser), nullptr);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const std::string tool = TOVRA_SCAN_PATH;
    const std::string homePath = home.path();
    const char* const argv[] = {"tovra-scan", "--home", homePath.c_str(), "--folder", homePath.c_str(),
                                nullptr};
    const char* const noEnvironment[] = {nullptr};
    const gid_t group = test::unprivilegedGid();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const rlimit processes{2, 2};
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0 || ::dup2(fds[1], STDERR_FILENO) < 0 ||
            ::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
            ::setresuid(kLoneUser, kLoneUser, kLoneUser) != 0 || ::setrlimit(RLIMIT_NPROC, &processes) != 0) {
            ::_exit(90);
        }
        ::execve(tool.c_str(), const_cast<char* const*>(argv), const_cast<char* const*>(noEnvironment));
        ::_exit(91);
    }
    ::close(fds[1]);
    const test::ChildEnd end = test::awaitChild(pid, fds[0]);
    ASSERT_TRUE(WIFEXITED(end.status)) << end.status;
    EXPECT_EQ(WEXITSTATUS(end.status), 1) << end.output;
    EXPECT_NE(end.output.find("tovra-scan: the scan cannot run, a thread cannot be made: "), std::string::npos)
        << end.output;
    EXPECT_EQ(end.output.find("signal"), std::string::npos) << end.output;
}

TEST_F(TovraScanTest, SessionThatCannotBeWrittenFails) {
    const ToolRun run = runTool({"--home", home.path(), "--output", home / "missing/session.json"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("could not be written"), std::string::npos) << run.errors;
}

}  // namespace
}  // namespace tovra
