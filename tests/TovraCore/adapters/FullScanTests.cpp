// One full scan the way the application runs it: the default adapter list, the real scanner with three
// adapters at a time, over a developer home that gives every adapter something to report.

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "TovraCore/adapters/DefaultAdapters.hpp"
#include "TovraCore/adapters/DockerAdapter.hpp"
#include "TovraCore/engine/DiskScanner.hpp"
#include "TovraCore/engine/Ranking.hpp"
#include "support/AdapterFindings.hpp"
#include "support/DeveloperHome.hpp"
#include "support/FileFixtures.hpp"
#include "support/ScanFixture.hpp"
#include "support/ScriptedRunner.hpp"
#include "support/TestSupport.hpp"
#include "support/ToolDataFixtures.hpp"

namespace tovra {
namespace {

using test::TypicalDeveloperHome;
using IDsByAdapter = std::map<std::string, std::set<std::string>>;

/// The logical bytes of the regular files at and below `paths`, each file counted once however many
/// names it has: what a scan's total comes to when `paths` are its outermost findings.
std::int64_t distinctFileBytes(const std::vector<std::string>& paths) {
    std::set<std::pair<dev_t, ino_t>> seen;
    std::int64_t total = 0;
    const auto count = [&](const std::filesystem::path& path) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            seen.emplace(st.st_dev, st.st_ino).second) {
            total += st.st_size;
        }
    };
    for (const auto& path : paths) {
        count(path);
        if (std::filesystem::is_directory(std::filesystem::symlink_status(path))) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
                count(entry.path());
            }
        }
    }
    return total;
}

TEST(FullScan, EveryAdapterOverOneDeveloperHome) {
    const test::DefaultXdgFolders defaultFolders;
    TypicalDeveloperHome fixture;
    test::DeveloperHome& home = fixture.home;

    // What the project, package and tool-data adapters make of the home (the Trash included).
    IDsByAdapter expected = fixture.findingIDs();
    for (const auto& [adapter, ids] : test::writeToolDataHome(home.home()).findingIDs) {
        expected[adapter].insert(ids.begin(), ids.end());
    }
    // Finding id → the id of its outermost container, for every finding that lies inside another.
    std::map<std::string, std::string> containers;

    // A plugin host whose build output holds a plugin project with an output of its own and a large
    // symbol file: both lie inside the host's "bin", their outermost container.
    const std::string host = home.addDotNetProject("Projects/Host", {});
    const std::string plugin = home.addDotNetProject("Projects/Host/bin/Debug/Plugin", {.objEntries = {}});
    const std::string symbols = home.addFile("Projects/Host/bin/Debug/Plugin/bin/Debug/Plugin.pdb",
                                             TypicalDeveloperHome::kLargeFileBytes);
    const std::string hostBin = "dotnet.build:" + host + "/bin";
    expected["dotnet"].insert({"dotnet.build:" + host + "/obj", hostBin, "dotnet.build:" + plugin + "/bin"});
    expected["files"].insert("files.large:" + symbols);
    containers["dotnet.build:" + plugin + "/bin"] = hostBin;
    containers["files.large:" + symbols] = hostBin;

    // A package file that a project and the npm cache share: one scan counts it once.
    test::makeDirs(home.path(".npm/_cacache/content-v2"));
    test::makeHardLink(fixture.shop + "/node_modules/left-pad/data.bin",
                       home.path(".npm/_cacache/content-v2/left-pad.tgz"));

    // A running engine behind a socket the adapter is pointed at, its disk image, and a Docker
    // configuration whose context is another engine's.
    const std::string socket = home.path(".docker/desktop/docker.sock");
    test::makeDirs(home.path(".docker/desktop"));
    test::makeSocket(socket);
    const std::string diskImage = home.addFile(".docker/desktop/vms/0/data/Docker.raw", test::kPayloadBytes);
    test::writeFile(home.path(".docker/config.json"), R"({"currentContext":"ci-remote"})");
    auto runner = std::make_shared<test::ScriptedRunner>();
    runner->answerAsRunningEngine();
    expected["docker"] = {"docker.disk", "docker.containersVolumes", "docker.buildCache",
                          "docker.image:" + test::imageID('b')};
    for (const auto& id : expected["docker"]) {
        if (id != "docker.disk") {
            containers[id] = "docker.disk";
        }
    }

    // A name that is not UTF-8 is reported as skipped; the rest of its folder is scanned.
    test::makeDirs(home.path("Projects/notes-\xff"));
    const std::multiset<std::string> expectedIssues{
        "files other " + home.path("Projects") + ": issue.namesSkipped|1",
        "docker remoteEngine <no path>: issue.docker.otherContext|ci-remote"};

    auto adapters = DefaultAdapters::all();
    const auto docker = std::find_if(adapters.begin(), adapters.end(), [](const auto& adapter) {
        return adapter->id() == DockerAdapter::adapterID;
    });
    ASSERT_NE(docker, adapters.end());
    *docker = std::make_shared<DockerAdapter>(DockerLocations{{{socket, DockerEngineKind::desktop}}, {}});
    const RuleBook rules = RuleBook::load();
    const auto noProcesses = std::make_shared<test::FixedProcessListing>();
    // Three adapters at a time, as the application runs them.
    const DiskScanner scanner{std::move(adapters), rules, runner, noProcesses, home.home(), 3};
    ScanOptions options;
    options.selectedRoots = home.scanFolders();
    options.largeFileThreshold = TypicalDeveloperHome::kLargeFileThreshold;
    options.installerThreshold = TypicalDeveloperHome::kInstallerThreshold;

    std::vector<int> completed;
    const ScanSession session = scanner.scan(options, {},
                                             [&](const ScanProgress& progress) {
                                                 EXPECT_EQ(progress.totalAdapters, 11);
                                                 completed.push_back(progress.completedAdapters);
                                             },
                                             {});

    EXPECT_FALSE(session.cancelled);
    EXPECT_EQ(session.roots, home.scanFolders());
    EXPECT_EQ(session.ruleSetVersion, rules.version);
    ASSERT_TRUE(session.finishedAt.has_value());
    EXPECT_LE(session.startedAt, *session.finishedAt);
    EXPECT_EQ(completed, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));

    IDsByAdapter found;
    std::size_t expectedCount = 0;
    for (const auto& finding : session.findings) {
        found[finding.adapterID].insert(finding.id);
    }
    for (const auto& [adapter, ids] : expected) {
        expectedCount += ids.size();
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(session.findings.size(), expectedCount);

    std::multiset<std::string> issues;
    for (const auto& line : test::issueLines(AdapterOutput{{}, session.issues})) {
        issues.insert(line);
    }
    EXPECT_EQ(issues, expectedIssues);

    for (const auto& finding : session.findings) {
        const auto container = containers.find(finding.id);
        EXPECT_EQ(finding.containedIn, container == containers.end()
                                           ? std::nullopt
                                           : std::optional<std::string>(container->second))
            << finding.id;
    }

    EXPECT_TRUE(std::is_sorted(
        session.findings.begin(), session.findings.end(),
        [](const Finding& a, const Finding& b) { return Ranking::areInIncreasingOrder(a, b, {}); }));

    // The total leaves out what lies inside another finding, and comes to the bytes below the
    // outermost findings with the shared file counted once. Path findings are identified by their
    // rule and path ("rule:path"); the disk image's finding carries no path in its id.
    const auto logical = [](const Finding& finding) { return finding.size.logicalBytes; };
    std::int64_t outermostSum = 0;
    for (const auto& finding : session.findings) {
        if (!finding.containedIn) {
            outermostSum += finding.size.logicalBytes.value_or(0);
        }
    }
    std::vector<std::string> outermostPaths{diskImage};
    for (const auto& [adapter, ids] : expected) {
        for (const auto& id : ids) {
            if (adapter != "docker" && !containers.contains(id)) {
                outermostPaths.push_back(id.substr(id.find(':') + 1));
            }
        }
    }
    EXPECT_EQ(totalBytes(session.findings, logical), outermostSum);
    EXPECT_EQ(outermostSum, distinctFileBytes(outermostPaths));
}

}  // namespace
}  // namespace tovra
