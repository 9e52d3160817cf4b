// The Docker adapter and the Docker actions against a real engine of the test's own, where one can be
// started (as root, from the machine's dockerd or the packages scripts/install-deps unpacks). Without
// one the test is skipped; an engine older than the supported version is checked as far as it goes.

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TovraCore/adapters/DockerAdapter.hpp"
#include "TovraCore/adapters/DockerClient.hpp"
#include "TovraCore/adapters/ProcessCommandRunner.hpp"
#include "TovraCore/execution/Executor.hpp"
#include "TovraCore/execution/PlanBuilder.hpp"
#include "TovraCore/execution/SystemTrasher.hpp"
#include "TovraCore/model/ScanSession.hpp"
#include "support/AdapterFindings.hpp"
#include "support/DockerEngine.hpp"
#include "support/ExecutorFixture.hpp"
#include "support/FileFixtures.hpp"
#include "support/ScanFixture.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using test::findingWithID;

TEST(RealDockerEngine, TheUnusedImageGoesAndTheCacheIsPrunedAsTheToolSees) {
    const test::TempDir dir;
    const std::string home = dir / "home";
    // The desktop engine's place, where the executor's client looks first.
    const std::string socket = home + "/.docker/desktop/docker.sock";
    test::makeDirs(home + "/.docker/desktop");
    test::makeDirs(dir / "engine");
    std::string whyNot;
    const auto engine = test::DockerEngine::start(dir / "engine", socket, whyNot);
    if (!engine) {
        GTEST_SKIP() << "no Docker engine could be started: " << whyNot;
    }
    const auto docker = [&](const std::vector<std::string>& arguments) {
        const test::ToolRun run = engine->docker(arguments);
        EXPECT_EQ(run.status, 0) << arguments.front() << ": " << run.err;
        return run.out;
    };

    // Two images built from local files: one a stopped container uses, one tagged twice; a volume.
    test::writeFile(dir / "context/used.txt", "used\n");
    test::writeFile(dir / "context/unused.txt", "unused\n");
    test::writeFile(dir / "context/Used", "FROM scratch\nCOPY used.txt /used.txt\n");
    test::writeFile(dir / "context/Unused", "FROM scratch\nCOPY unused.txt /unused.txt\n");
    docker({"build", "-q", "-f", dir / "context/Used", "-t", "tovra-used:1", dir / "context"});
    docker({"build", "-q", "-f", dir / "context/Unused", "-t", "tovra-unused:1", dir / "context"});
    docker({"tag", "tovra-unused:1", "tovra-team/unused:2"});
    docker({"create", "--name", "tovra-keeper", "tovra-used:1", "/nothing"});
    docker({"volume", "create", "tovra-keep"});
    const std::string used = docker({"image", "inspect", "--format", "{{.Id}}", "tovra-used:1"});
    const std::string unusedLine = docker({"image", "inspect", "--format", "{{.Id}}", "tovra-unused:1"});
    const std::string unused = unusedLine.substr(0, unusedLine.find('\n'));
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(DockerClient::isValidImageID(unused)) << unused;

    const auto runner = std::make_shared<ProcessCommandRunner>(
        4 * 1024 * 1024, ProcessCommandRunner::CandidateTable{{AllowedTool::docker, {engine->cli()}}});
    const DockerLocations locations{{{socket, DockerEngineKind::system}}, {}};
    const DockerClient client(*runner, home, locations);

    // What this tool prints reads whole, whatever the engine's version.
    const auto state = client.detectState({});
    ASSERT_TRUE(state.hasValue());
    ASSERT_TRUE(state->kind == DockerState::Kind::available ||
                state->kind == DockerState::Kind::unsupportedVersion)
        << static_cast<int>(state->kind);
    const auto images = client.listImages({});
    ASSERT_TRUE(images.hasValue()) << images.error().text;
    ASSERT_EQ(images->size(), 2u);
    const auto twice = std::find_if(images->begin(), images->end(),
                                    [&](const DockerImageInfo& image) { return image.id == unused; });
    ASSERT_NE(twice, images->end());
    EXPECT_EQ(std::set<std::string>(twice->names.begin(), twice->names.end()),
              (std::set<std::string>{"tovra-unused:1", "tovra-team/unused:2"}));
    const auto usage = client.diskUsage({});
    ASSERT_TRUE(usage.hasValue()) << usage.error().text;
    std::set<std::string> types;
    bool hasBuildCache = false;
    for (const auto& record : *usage) {
        types.insert(record.type);
        if (record.type == "Images") {
            EXPECT_EQ(record.totalCount, 2);
        }
        hasBuildCache = hasBuildCache || (record.type == "Build Cache" && record.sizeBytes.value_or(0) > 0);
    }
    EXPECT_EQ(types, (std::set<std::string>{"Images", "Containers", "Local Volumes", "Build Cache"}));
    EXPECT_EQ(client.imagesInUse({}),
              CommandOutcome<std::set<std::string>>(std::set<std::string>{used.substr(0, used.find('\n'))}));
    const auto names = client.imageNames(unused, {});
    ASSERT_TRUE(names.hasValue() && names->has_value());
    EXPECT_EQ(std::set<std::string>((*names)->tags.begin(), (*names)->tags.end()),
              (std::set<std::string>{"tovra-unused:1", "tovra-team/unused:2"}));

    const AdapterOutput output =
        DockerAdapter(locations).scan(test::makeScanContext(home, {.runner = runner}));
    if (state->kind == DockerState::Kind::unsupportedVersion) {
        EXPECT_EQ(test::issueLines(output),
                  std::vector<std::string>{"docker toolUnsupported <no path>: issue.docker.unsupported|" +
                                           state->version});
        EXPECT_TRUE(output.findings.empty());
        GTEST_SKIP() << "engine " << state->version << " is older than "
                     << DockerClient::minimumServerMajorVersion
                     << ": its listings were read, the removal and the prune are not tried";
    }

    EXPECT_EQ(test::issueLines(output), std::vector<std::string>{});
    EXPECT_EQ(findingWithID(output, "docker.image:" + used.substr(0, used.find('\n'))), nullptr);
    const Finding* image = findingWithID(output, "docker.image:" + unused);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->owner, "Docker");
    std::set<std::string> selected{image->id};
    const Finding* cache = findingWithID(output, "docker.buildCache");
    EXPECT_EQ(cache != nullptr, hasBuildCache);
    if (cache != nullptr) {
        selected.insert(cache->id);
    }

    ScanSession session;
    session.findings = output.findings;
    const RuleBook rules = RuleBook::load();
    session.ruleSetVersion = rules.version;
    const test::SettableClock clock(std::chrono::system_clock::now());
    const auto plan = PlanBuilder::build(session, selected, rules, {}, clock.now());
    ASSERT_EQ(plan.plan.items.size(), selected.size());
    const Executor executor(rules, SafetyPolicy(home), runner, std::make_shared<test::FixedProcessListing>(),
                            std::make_shared<SystemTrasher>(home + "/.local/share"), home, clock.clock());
    const ExecutionReport report = executor.execute(plan.plan, {}, {}, {}, {});
    for (const auto& result : report.items) {
        EXPECT_EQ(result.status, ItemStatus::succeeded)
            << result.item.findingID << ": " << (result.reason ? test::describe(*result.reason) : "");
    }

    // As the tool sees it: the unused image and its two names gone, everything else still there.
    EXPECT_NE(engine->docker({"image", "inspect", unused}).status, 0);
    EXPECT_EQ(engine->docker({"image", "inspect", "tovra-used:1"}).status, 0);
    EXPECT_EQ(engine->docker({"container", "inspect", "tovra-keeper"}).status, 0);
    EXPECT_EQ(engine->docker({"volume", "inspect", "tovra-keep"}).status, 0);
    if (hasBuildCache) {
        const std::string left = docker({"system", "df", "--format", "{{json .}}"});
        const auto records = DockerClient::parseDiskUsageReport(left);
        const auto buildCache =
            std::find_if(records.begin(), records.end(),
                         [](const DockerDiskUsage& record) { return record.type == "Build Cache"; });
        ASSERT_NE(buildCache, records.end()) << left;
        EXPECT_EQ(buildCache->sizeBytes, 0) << left;
    }
}

}  // namespace
}  // namespace tovra
