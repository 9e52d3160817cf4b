// The Docker adapter and the Docker actions against a real engine of the test's own, where one can be
// started (as root, from the machine's dockerd or the packages scripts/install-deps unpacks). Without
// one the test is skipped; an engine older than the supported version is checked as far as it goes.

#include <algorithm>
#include <map>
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
using Builder = test::DockerEngine::Builder;

/// The first line of a tool's output.
std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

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
    const auto docker = [&](const std::vector<std::string>& arguments, Builder builder = Builder::buildKit) {
        const test::ToolRun run = engine->docker(arguments, builder);
        EXPECT_EQ(run.status, 0) << arguments.front() << ": " << run.err;
        return run.out;
    };
    const auto idOf = [&](const std::string& name) {
        return firstLine(docker({"image", "inspect", "--format", "{{.Id}}", name}));
    };

    // Two images built from local files: one a stopped container uses, one tagged twice; a volume.
    // BuildKit leaves a build cache to prune; where the tool cannot use it (a tool of 23 or later
    // without the buildx plugin), the legacy builder builds them.
    test::writeFile(dir / "context/used.txt", "used\n");
    test::writeFile(dir / "context/unused.txt", "unused\n");
    test::writeFile(dir / "context/Used", "FROM scratch\nCOPY used.txt /used.txt\n");
    test::writeFile(dir / "context/Unused", "FROM scratch\nCOPY unused.txt /unused.txt\n");
    const std::vector<std::string> buildUsed{"build", "-q",           "-f",           dir / "context/Used",
                                             "-t",    "tovra-used:1", dir / "context"};
    Builder builder = Builder::buildKit;
    if (const test::ToolRun withBuildKit = engine->docker(buildUsed); withBuildKit.status != 0) {
        builder = Builder::legacy;
        const test::ToolRun legacy = engine->docker(buildUsed, builder);
        if (legacy.status != 0) {
            GTEST_SKIP() << "this tool builds with neither BuildKit (" << withBuildKit.err
                         << ") nor the legacy builder (" << legacy.err << ")";
        }
    }
    docker({"build", "-q", "-f", dir / "context/Unused", "-t", "tovra-unused:1", dir / "context"}, builder);
    docker({"tag", "tovra-unused:1", "tovra-team/unused:2"});
    docker({"create", "--name", "tovra-keeper", "tovra-used:1", "/nothing"});
    docker({"volume", "create", "tovra-keep"});
    const std::string used = idOf("tovra-used:1");
    const std::string unused = idOf("tovra-unused:1");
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
    EXPECT_EQ(client.imagesInUse({}), CommandOutcome<std::set<std::string>>(std::set<std::string>{used}));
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
    RecordProperty("engine", state->version);
    RecordProperty("builder", builder == Builder::buildKit ? "BuildKit" : "legacy");
    EXPECT_EQ(test::issueLines(output), std::vector<std::string>{});
    EXPECT_EQ(findingWithID(output, "docker.image:" + used), nullptr);
    ASSERT_NE(findingWithID(output, "docker.image:" + unused), nullptr);
    EXPECT_EQ(findingWithID(output, "docker.image:" + unused)->owner, "Docker");
    EXPECT_EQ(findingWithID(output, "docker.buildCache") != nullptr, hasBuildCache);

    // Base images with a child, which only the legacy builder records: one with one name, one with
    // names in two repositories. And an image whose name moves to another between review and removal.
    test::writeFile(dir / "context/base.txt", "base\n");
    test::writeFile(dir / "context/child.txt", "child\n");
    test::writeFile(dir / "context/moved.txt", "moved\n");
    test::writeFile(dir / "context/Base", "FROM scratch\nCOPY base.txt /base.txt\n");
    test::writeFile(dir / "context/Moved", "FROM scratch\nCOPY moved.txt /moved.txt\n");
    const std::vector<std::string> buildBase{"build", "-q",           "-f",           dir / "context/Base",
                                             "-t",    "tovra-base:1", dir / "context"};
    if (const test::ToolRun legacy = engine->docker(buildBase, Builder::legacy); legacy.status != 0) {
        GTEST_SKIP() << "without the legacy builder no base image with a child can be made: " << legacy.err;
    }
    const std::string base = idOf("tovra-base:1");
    // The same content again makes the same image: another base, built from its own file.
    test::writeFile(dir / "context/base2.txt", "second base\n");
    test::writeFile(dir / "context/Base2", "FROM scratch\nCOPY base2.txt /base.txt\n");
    docker({"build", "-q", "-f", dir / "context/Base2", "-t", "tovra-base2:1", dir / "context"},
           Builder::legacy);
    docker({"tag", "tovra-base2:1", "tovra-team/base2:1"});
    const std::string base2 = idOf("tovra-base2:1");
    for (const auto& [parent, child] : std::map<std::string, std::string>{
             {"tovra-base:1", "tovra-child:1"}, {"tovra-base2:1", "tovra-child2:1"}}) {
        test::writeFile(dir / "context/Child", "FROM " + parent + "\nCOPY child.txt /child.txt\n");
        docker({"build", "-q", "-f", dir / "context/Child", "-t", child, dir / "context"}, Builder::legacy);
    }
    docker({"build", "-q", "-f", dir / "context/Moved", "-t", "tovra-moved:1", dir / "context"}, builder);
    const std::string moved = idOf("tovra-moved:1");
    ASSERT_FALSE(HasFailure());

    const AdapterOutput review =
        DockerAdapter(locations).scan(test::makeScanContext(home, {.runner = runner}));
    EXPECT_EQ(test::issueLines(review), std::vector<std::string>{});
    std::set<std::string> selected;
    for (const std::string& id : {unused, base, base2, moved}) {
        ASSERT_NE(findingWithID(review, "docker.image:" + id), nullptr) << id;
        selected.insert("docker.image:" + id);
    }
    if (hasBuildCache) {
        selected.insert("docker.buildCache");
    }
    ScanSession session;
    session.findings = review.findings;
    const RuleBook rules = RuleBook::load();
    session.ruleSetVersion = rules.version;
    const test::SettableClock clock(std::chrono::system_clock::now());
    const auto plan = PlanBuilder::build(session, selected, rules, {}, clock.now());
    ASSERT_EQ(plan.plan.items.size(), selected.size());

    // Meanwhile the reviewed image's name is given to another.
    docker({"tag", "tovra-used:1", "tovra-moved:1"});

    const Executor executor(rules, SafetyPolicy(home), runner, std::make_shared<test::FixedProcessListing>(),
                            std::make_shared<SystemTrasher>(home + "/.local/share"), home, clock.clock());
    const ExecutionReport report = executor.execute(plan.plan, {}, {}, {}, {});
    std::map<std::string, std::string> outcomes;
    for (const auto& result : report.items) {
        outcomes[result.item.findingID] =
            std::string(storedText(result.status)) + (result.reason ? " " + result.reason->key : "");
    }
    std::map<std::string, std::string> expected{
        {"docker.image:" + unused, "succeeded"},
        {"docker.image:" + moved, "succeeded"},
        // The engine refuses by id while a child needs the image; the names taken off come back.
        {"docker.image:" + base, "failed exec.fail.tool"},
        {"docker.image:" + base2, "failed exec.fail.imageNamesRestored.one"},
    };
    if (hasBuildCache) {
        expected["docker.buildCache"] = "succeeded";
    }
    EXPECT_EQ(outcomes, expected);
    for (const auto& result : report.items) {
        if (result.status == ItemStatus::failed) {
            ASSERT_TRUE(result.reason);
            EXPECT_TRUE(result.reason->args.back().ends_with("image has dependent child images"))
                << test::describe(*result.reason);
        }
    }

    // As the tool sees it: the unused image and its two names gone, the reviewed image of the moved
    // name gone and the name with its new image, the bases with every name, everything else there.
    EXPECT_NE(engine->docker({"image", "inspect", unused}).status, 0);
    EXPECT_NE(engine->docker({"image", "inspect", moved}).status, 0);
    EXPECT_EQ(idOf("tovra-moved:1"), used);
    EXPECT_EQ(idOf("tovra-used:1"), used);
    EXPECT_EQ(idOf("tovra-base:1"), base);
    EXPECT_EQ(idOf("tovra-base2:1"), base2);
    EXPECT_EQ(idOf("tovra-team/base2:1"), base2);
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
