/*
 * Drives DockerAdapter over a temporary home that holds a socket at engine.sock and, when a case
 * asks for them, a Docker.raw disk image and a data root. A ScriptedRunner answers the docker
 * commands by name and records each call. Every scan goes through the fixture's scan(), which also
 * checks that each text key exists in English and Turkish. Results are compared as "kind key|args"
 * issue lines, finding ids and the first words of the commands asked. The last test puts
 * ProcessCommandRunner and a shell script in place of the runner to run the same flow through real
 * processes and an output limit.
 */
#include <chrono>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "TovraCore/adapters/DockerAdapter.hpp"
#include "TovraCore/adapters/ProcessCommandRunner.hpp"
#include "TovraCore/engine/ByteFormat.hpp"
#include "TovraCore/engine/Localizer.hpp"
#include "TovraCore/platform/FS.hpp"
#include "support/FileFixtures.hpp"
#include "support/ScanFixture.hpp"
#include "support/ScriptedRunner.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using test::findingWithID;
using test::imageID;
using test::imageLine;
using test::kDigest;
using test::ok;
using test::ScriptedRunner;
using test::usageLine;

// A failed docker call: exit status 1 with the daemon's error on stderr. Going by the timedOut and
// truncated values built later, the two trailing flags are truncated and timed out, both false
// here.
const CommandResult kFailed{1, "", "Error response from daemon", false, false};

/// "kind key|args" of every issue, after checking what all Docker issues share.
std::vector<std::string> issuesOf(const AdapterOutput& output) {
    std::vector<std::string> lines;
    for (const auto& issue : output.issues) {
        // Every Docker issue belongs to the docker adapter and points at no path. Checking this
        // once here keeps those fields out of every expected line.
        EXPECT_EQ(issue.adapterID, "docker");
        EXPECT_EQ(issue.path, std::nullopt);
        // Example line: "toolUnavailable issue.docker.engineSilent|" then the socket path. That is
        // the stored kind name, a space, then the message as test::describe writes it.
        lines.push_back(std::string(storedText(issue.kind)) + " " + test::describe(issue.message));
    }
    return lines;
}

/// Every text of the output is written in both languages.
void expectKnownTexts(const AdapterOutput& output) {
    // Collects every text a finding or issue can show, including the optional protection reason
    // and each detail label. A text added to these fields without translations then fails in every
    // Docker test.
    std::vector<LocalizedText> texts;
    for (const auto& issue : output.issues) {
        texts.push_back(issue.message);
    }
    for (const auto& finding : output.findings) {
        texts.insert(texts.end(), {finding.title, finding.consequence, finding.reuse});
        texts.insert(texts.end(), finding.size.notes.begin(), finding.size.notes.end());
        texts.insert(texts.end(), finding.evidence.begin(), finding.evidence.end());
        texts.insert(texts.end(), finding.uncertainty.begin(), finding.uncertainty.end());
        if (finding.protectionReason) {
            texts.push_back(*finding.protectionReason);
        }
        for (const auto& row : finding.details) {
            texts.push_back(row.label);
        }
    }
    for (const auto& text : texts) {
        for (const char* language : {"en", "tr"}) {
            // Arguments are dropped so only the key is looked up. A result equal to the key means
            // that language has no entry for it.
            EXPECT_NE(Localizer::shared().stringInLanguage({text.key, {}}, language), text.key) << language;
        }
    }
}

/// The start of an expected finding: the fields every Docker finding under `rule` fills alike.
Finding expectedFinding(const CleanupRule& rule, std::string id, FindingCategory category,
                        std::string owner = "Docker") {
    // Size, protection, operation, evidence, uncertainty and details are left for each test to
    // set, since they differ per finding.
    Finding finding;
    finding.id = std::move(id);
    finding.adapterID = "docker";
    finding.ruleID = rule.id;
    finding.ruleVersion = rule.version;
    finding.category = category;
    finding.title = {rule.titleKey, {}};
    finding.owner = std::move(owner);
    finding.consequence = {rule.consequenceKey, {}};
    finding.reuse = {rule.reuseKey, {}};
    return finding;
}

class DockerAdapterTest : public ::testing::Test {
protected:
    // Each test starts with a socket file at engine.sock. The engine-state table removes it and
    // recreates whatever kind of socket a case names.
    void SetUp() override { test::makeSocket(socket()); }

    [[nodiscard]] std::string socket() const { return home / "engine.sock"; }
    [[nodiscard]] std::string dataRoot() const { return home / "engine-data"; }
    // The disk image lives under the home's .docker/desktop VM folder. Tests create it to make a
    // disk image visible to the adapter.
    [[nodiscard]] std::string diskImage() const { return home / ".docker/desktop/vms/0/data/Docker.raw"; }
    /// The adapter over the test's socket, as the socket of an engine of `kind`, and its data root.
    [[nodiscard]] DockerAdapter adapter(DockerEngineKind kind = DockerEngineKind::system) const {
        // A single socket entry of the given engine kind plus a single data-root path, both inside
        // the test's home.
        return DockerAdapter(DockerLocations{{{socket(), kind}}, {dataRoot()}});
    }

    // Scripts the runner to answer like a healthy engine. The figures expected below, such as
    // version 27.3.1 and the disk-usage sizes, rest on these answers.
    void runningEngine() { runner->answerAsRunningEngine(); }

    [[nodiscard]] ScanContext context(std::optional<RuleBook> rules = std::nullopt,
                                      ProcessTable processes = {}) const {
        return test::makeScanContext(
            home.path(), {.processes = std::move(processes), .runner = runner, .rules = std::move(rules)});
    }

    [[nodiscard]] AdapterOutput scan(std::optional<RuleBook> rules = std::nullopt,
                                     ProcessTable processes = {}) const {
        // A fresh adapter is built for each scan, and translations are checked before the output
        // is returned, so every test using scan() gets that check as well.
        AdapterOutput output = adapter().scan(context(std::move(rules), std::move(processes)));
        expectKnownTexts(output);
        return output;
    }

    test::TempDir home;
    // Shared so that the scan context and the fixture use the same runner object. Tests change its
    // answers and clear its calls between scans.
    std::shared_ptr<ScriptedRunner> runner = std::make_shared<ScriptedRunner>();
};

// Table of engine states. Each case clears the socket, disk image and data root, recreates what
// the case lists, scripts the version answer and scans. It then compares the issues, the findings
// and whether version was asked.
TEST_F(DockerAdapterTest, EveryEngineStateGivesItsIssue) {
    struct Case {
        std::string name;
        bool toolInstalled;
        /// "socket" (left by an engine that stopped), "listening", "none" or "file" at the socket path.
        std::string socketKind;
        std::optional<CommandOutcome<CommandResult>> versionAnswer;
        bool diskImage;
        bool dataRoot;
        std::vector<std::string> issues;
        std::vector<std::string> findings;
    };
    // The issue every non-answering socket gives, whatever the reason for the silence.
    const std::string silent = "toolUnavailable issue.docker.engineSilent|" + socket();
    const std::vector<Case> cases{
        // Without the tool: the disk image, a listening engine or a data root says Docker is installed.
        {"nothing", false, "none", {}, false, false, {}, {}},
        {"no tool, a socket left behind", false, "socket", {}, false, false, {}, {}},
        {"no tool, disk image",
         false,
         "none",
         {},
         true,
         false,
         {"toolUnavailable issue.docker.cliMissing"},
         {"docker.disk"}},
        // On Linux the text names what was found instead of the disk image, the engine first.
        {"no tool, a listening engine",
         false,
         "listening",
         {},
         false,
         true,
         {"toolUnavailable issue.docker.cliMissingEngine|" + socket()},
         {}},
        {"no tool, data root",
         false,
         "none",
         {},
         false,
         true,
         {"toolUnavailable issue.docker.cliMissingData|" + dataRoot()},
         {}},
        // The tool alone may serve a remote engine.
        {"no socket, no data root", true, "none", {}, false, false, {}, {}},
        {"no socket", true, "none", {}, false, true, {"toolUnavailable issue.docker.notRunning"}, {}},
        {"no socket, disk image",
         true,
         "none",
         {},
         true,
         false,
         {"toolUnavailable issue.docker.notRunning"},
         {"docker.disk"}},
        // A socket that does not answer, whatever engine it is: stale, stopped or hung.
        {"engine refuses", true, "socket", kFailed, false, false, {silent}, {}},
        {"engine answer timed out",
         true,
         "socket",
         CommandResult{143, "", "", false, true},
         false,
         false,
         {silent},
         {}},
        {"engine does not answer, disk image",
         true,
         "socket",
         kFailed,
         true,
         true,
         {silent},
         {"docker.disk"}},
        {"socket is a plain file",
         true,
         "file",
         {},
         false,
         false,
         {"remoteEngine issue.docker.socketUntrusted"},
         {}},
        {"old engine",
         true,
         "socket",
         ok("\"20.10.24\"\n"),
         true,
         false,
         {"toolUnsupported issue.docker.unsupported|20.10.24"},
         {"docker.disk"}},
        // A cancelled probe is no stopped engine: nothing more is said or done.
        {"probe cancelled", true, "socket", CommandError::cancelled(), true, true, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(socket().c_str());
        ::unlink(diskImage().c_str());
        ::rmdir(dataRoot().c_str());
        // A listening socket stays open only while this optional holds it, so it closes when the
        // case ends and does not leak into the next one.
        std::optional<test::ListeningSocket> listening;
        if (c.socketKind == "socket") {
            test::makeSocket(socket());
        } else if (c.socketKind == "listening") {
            listening.emplace(socket());
        } else if (c.socketKind == "file") {
            test::writeFile(socket(), "");
        }
        if (c.diskImage) {
            test::writeFileOfSize(diskImage(), 4096);
        }
        if (c.dataRoot) {
            test::makeDirs(dataRoot());
        }
        // A nullopt path means the docker tool is not installed, which leads to the cliMissing
        // family of issues when something else shows Docker is present.
        runner->path = c.toolInstalled ? std::optional<std::string>("/usr/bin/docker") : std::nullopt;
        // Clearing answers and calls makes each case start from an empty script, so the version
        // answer seen by the adapter is only the one this case supplies.
        runner->answers.clear();
        if (c.versionAnswer) {
            runner->answers.insert_or_assign("version", *c.versionAnswer);
        }
        runner->calls.clear();

        const AdapterOutput output = scan();
        EXPECT_EQ(issuesOf(output), c.issues);
        EXPECT_EQ(test::findingIDs(output), c.findings);
        // version is expected to be asked exactly when the case scripts an answer to it. Cases
        // without an answer therefore also prove that the adapter ran no command.
        EXPECT_EQ(runner->commands(),
                  c.versionAnswer ? std::vector<std::string>{"version"} : std::vector<std::string>{});
        if (const Finding* disk = findingWithID(output, "docker.disk")) {
            // Outside a usable engine there is no report to break the disk image down by.
            EXPECT_EQ(disk->details.size(), 2u);
            EXPECT_EQ(disk->containedIn, std::nullopt);
        }
    }
}

// With the socket's mode at 0500 and the scan run as an unprivileged user, the expected result is
// one accessDenied issue naming the socket and no command at all. The trailing 0 is the runner's
// call count.
TEST_F(DockerAdapterTest, AnEngineThisUserMayNotUseIsTold) {
    ASSERT_EQ(::chmod(socket().c_str(), 0500), 0);
    // runUnprivileged hands back the string built inside the lambda, so both the issue lines and
    // the call count come from the unprivileged run.
    const auto issues = test::runUnprivileged([&] {
        std::string lines;
        for (const auto& line : issuesOf(scan())) {
            lines += line + "\n";
        }
        return lines + std::to_string(runner->calls.size());
    });
    EXPECT_EQ(issues, "permissionDenied issue.docker.accessDenied|" + socket() + "\n0");
}

// Builds the full expected value of each of the four findings for a healthy engine with a
// 3000-byte disk image and a desktop-linux context, and compares each whole finding by equality.
TEST_F(DockerAdapterTest, ARunningEngineIsReportedInFull) {
    test::writeFileOfSize(diskImage(), 3000);
    // desktop-linux is a current context that draws no otherContext issue, as the contexts test
    // below also shows.
    test::writeFile(home / ".docker/config.json", R"({"currentContext":"desktop-linux"})");
    runningEngine();
    const ScanContext scanContext = context();
    const AdapterOutput output = adapter().scan(scanContext);
    expectKnownTexts(output);

    EXPECT_EQ(issuesOf(output), std::vector<std::string>{});
    ASSERT_EQ(test::findingIDs(output),
              (std::vector<std::string>{"docker.disk", "docker.containersVolumes", "docker.buildCache",
                                        "docker.image:" + imageID('b')}));
    // commands() records the first word of each call: version, system df, buildx version, the two
    // container commands (ls, then inspect), then image ls.
    EXPECT_EQ(runner->commands(),
              (std::vector<std::string>{"version", "system", "buildx", "container", "container", "image"}));

    const CleanupRule& diskRule = *scanContext.rules.rule("docker.disk");
    const auto st = FS::lstat(diskImage());
    ASSERT_TRUE(st);
    // Allocated size is st_blocks times 512, the block unit stat reports in. It can differ from
    // the 3000 logical bytes, so the expected value is read from the file rather than written
    // down.
    const std::int64_t allocated = static_cast<std::int64_t>(st->st_blocks) * 512;
    const std::string reclaimable = Localizer::shared().string({"detail.docker.reclaimable", {}});
    // Builds one disk-usage row: the type name as the label's argument, then total size, a middle
    // dot, the reclaimable label and the reclaimable amount. Example: Images with 1'500'000'000
    // bytes total and 1'000'000'000 reclaimable.
    const auto typeRow = [&](const std::string& type, std::int64_t size, std::int64_t free) {
        return DetailRow{
            {"detail.docker.type", {type}},
            ByteFormat::string(size) + " \u00B7 " + reclaimable + " " + ByteFormat::string(free)};
    };
    // The disk image is the desktop engine's, whichever engine answers.
    Finding disk = expectedFinding(diskRule, "docker.disk", FindingCategory::dockerDisk, "Docker Desktop");
    disk.technicalName = "Docker.raw";
    // Logical 3000 bytes, allocated bytes from stat, third field empty, measured confidence,
    // stamped with the scan's now, and the dockerRaw note.
    disk.size = {3000,
                 allocated,
                 std::nullopt,
                 MeasurementConfidence::measured,
                 scanContext.now,
                 {{"measure.note.dockerRaw", {}}}};
    disk.dataClass = diskRule.dataClass;
    disk.protection = ProtectionState::userProtected;
    disk.protectionReason = LocalizedText{"protection.docker.rawNeverTouched", {}};
    // The disk image is user-protected and analyze-only: the finding reports the file but offers
    // no operation on it.
    disk.operation = OperationKind::analyzeOnly;
    disk.evidence = {{"evidence.docker.path", {diskImage()}}};
    // The four type rows follow the two size rows only because a running engine supplied a
    // disk-usage report. The engine-state cases expect just the two size rows.
    disk.details = {{{"detail.docker.logicalMax", {}}, ByteFormat::string(3000)},
                    {{"detail.docker.allocated", {}}, ByteFormat::string(allocated)},
                    typeRow("Images", 1'500'000'000, 1'000'000'000),
                    typeRow("Containers", 200'000'000, 0),
                    typeRow("Local Volumes", 2'000'000'000, 500'000'000),
                    typeRow("Build Cache", 3'000'000'000, 2'500'000'000)};
    disk.lastModified = std::chrono::system_clock::from_time_t(st->st_mtim.tv_sec);
    EXPECT_EQ(output.findings[0], disk);

    const CleanupRule& volumesRule = *scanContext.rules.rule("docker.containersVolumes");
    Finding volumes = expectedFinding(volumesRule, "docker.containersVolumes", FindingCategory::dockerDisk);
    volumes.technicalName = "containers + volumes";
    // 2'200'000'000 is the containers' 200'000'000 plus the local volumes' 2'000'000'000, taken
    // from the same report as the type rows.
    volumes.size = {
        2'200'000'000, std::nullopt, std::nullopt, MeasurementConfidence::toolReported, scanContext.now, {}};
    // Unlike the disk and cache findings, the data class here is set to userData rather than
    // copied from the rule.
    volumes.dataClass = DataClass::userData;
    volumes.protection = ProtectionState::userProtected;
    volumes.protectionReason = LocalizedText{"protection.docker.containersVolumes", {}};
    volumes.operation = OperationKind::analyzeOnly;
    volumes.evidence = {{"evidence.docker.version", {"27.3.1"}}};
    // Each row shows a count and a size joined by a middle dot: 3 containers of 200'000'000 bytes
    // and 4 volumes of 2'000'000'000.
    volumes.details = {{{"detail.docker.containers", {}}, "3 \u00B7 " + ByteFormat::string(200'000'000)},
                       {{"detail.docker.volumes", {}}, "4 \u00B7 " + ByteFormat::string(2'000'000'000)}};
    // containedIn names the disk finding because the disk image exists in this test. The next test
    // shows it stays empty without the image.
    volumes.containedIn = "docker.disk";
    EXPECT_EQ(output.findings[1], volumes);

    const CleanupRule& cacheRule = *scanContext.rules.rule("docker.buildCache");
    Finding cache = expectedFinding(cacheRule, "docker.buildCache", FindingCategory::dockerBuildCache);
    // The technical name is the prune command that would run. The buildx form appears because the
    // scripted buildx version call succeeds.
    cache.technicalName = "docker buildx prune --all";
    cache.targets = {Target::forDockerBuildCache()};
    // 3'000'000'000 total and 2'500'000'000 reclaimable, matching the Build Cache row of the disk
    // finding, with the estimate and host-delay notes.
    cache.size = {
        3'000'000'000,   std::nullopt,
        2'500'000'000,   MeasurementConfidence::toolReported,
        scanContext.now, {{"measure.note.dockerEstimate", {}}, {"measure.note.dockerHostDelay", {}}}};
    cache.dataClass = cacheRule.dataClass;
    cache.protection = ProtectionState::inactiveVerified;
    cache.operation = cacheRule.operation;
    cache.evidence = {{"evidence.docker.version", {"27.3.1"}}};
    cache.uncertainty = {{"uncertainty.docker.pruneSetAtRuntime", {}}};
    cache.containedIn = "docker.disk";
    EXPECT_EQ(output.findings[2], cache);

    const CleanupRule& imageRule = *scanContext.rules.rule("docker.image");
    Finding image = expectedFinding(imageRule, "docker.image:" + imageID('b'), FindingCategory::dockerImage);
    // The title argument is repository:tag from the image listing.
    image.title.args = {"app-base:1.2"};
    image.technicalName = imageID('b');
    image.targets = {Target::forDockerImage(imageID('b'))};
    // The image's reported 12'500'000 bytes fill both the first and the third size field, with
    // only the estimate note.
    image.size = {12'500'000,      std::nullopt,
                  12'500'000,      MeasurementConfidence::toolReported,
                  scanContext.now, {{"measure.note.dockerEstimate", {}}}};
    image.dataClass = DataClass::redownloadRequired;
    image.protection = ProtectionState::inactiveVerified;
    image.operation = OperationKind::dockerImageRemove;
    image.reuse = {"reuse.docker.image.pull", {}};
    // noContainer is the evidence that the image is unused: no inspected container refers to it.
    image.evidence = {{"evidence.docker.version", {"27.3.1"}}, {"evidence.docker.noContainer", {}}};
    image.uncertainty = {{"uncertainty.docker.sharedLayers", {}}};
    // The created time is shown as the listing gave it, and the full image id fills the identifier
    // row.
    image.details = {{{"detail.docker.tags", {}}, "app-base:1.2"},
                     {{"detail.created", {}}, "2024-05-01 09:00:00 +0000 UTC"},
                     {{"detail.identifier", {}}, imageID('b')}};
    image.containedIn = "docker.disk";
    EXPECT_EQ(output.findings[3], image);
}

// Without Docker.raw there is no disk finding. The other three findings still appear, and none of
// them names a container.
TEST_F(DockerAdapterTest, WithoutTheDiskImageNothingIsContainedInIt) {
    runningEngine();
    const AdapterOutput output = scan();
    EXPECT_EQ(test::findingIDs(output),
              (std::vector<std::string>{"docker.containersVolumes", "docker.buildCache",
                                        "docker.image:" + imageID('b')}));
    for (const auto& finding : output.findings) {
        EXPECT_EQ(finding.containedIn, std::nullopt) << finding.id;
    }
}

// Only a current context other than default and desktop-linux draws otherContext, and the
// comparison is case-sensitive, as "Default" shows. A non-string value or no config draws nothing.
// In each case the local engine is still scanned and gives its three findings.
TEST_F(DockerAdapterTest, OtherContextsAreToldAndTheLocalEngineIsStillAsked) {
    const std::vector<std::pair<std::optional<std::string>, std::vector<std::string>>> cases{
        {R"({"currentContext":"ci-remote"})", {"remoteEngine issue.docker.otherContext|ci-remote"}},
        {R"({"currentContext":"default"})", {}},
        {R"({"currentContext":"desktop-linux"})", {}},
        {R"({"currentContext":"Default"})", {"remoteEngine issue.docker.otherContext|Default"}},
        {R"({"currentContext":7})", {}},
        {std::nullopt, {}},
    };
    runningEngine();
    for (const auto& [config, issues] : cases) {
        SCOPED_TRACE(config.value_or("(no config)"));
        ::unlink((home / ".docker/config.json").c_str());
        if (config) {
            test::writeFile(home / ".docker/config.json", *config);
        }
        const AdapterOutput output = scan();
        EXPECT_EQ(issuesOf(output), issues);
        // Three findings and not four, because this test makes no disk image.
        EXPECT_EQ(output.findings.size(), 3u);
    }
    // Docker's own "rootless" context is this user's engine exactly when its socket is the one asked.
    test::writeFile(home / ".docker/config.json", R"({"currentContext":"rootless"})");
    const ScanContext scanContext = context();
    // The socket asked here is of the rootless kind, so the rootless context matches it and no
    // issue is raised.
    EXPECT_EQ(issuesOf(adapter(DockerEngineKind::rootless).scan(scanContext)), std::vector<std::string>{});
    // Here the rootless entry points at a socket that is never created, while the system socket
    // exists. The rootless context is then reported as another context, just as it is when the
    // only socket is of the system kind.
    const DockerAdapter rootlessNotThere(DockerLocations{
        {{home / "rootless.sock", DockerEngineKind::rootless}, {socket(), DockerEngineKind::system}}, {}});
    EXPECT_EQ(issuesOf(rootlessNotThere.scan(scanContext)),
              std::vector<std::string>{"remoteEngine issue.docker.otherContext|rootless"});
    EXPECT_EQ(issuesOf(adapter(DockerEngineKind::system).scan(scanContext)),
              std::vector<std::string>{"remoteEngine issue.docker.otherContext|rootless"});

    // The issue comes before those of the engine.
    runner->answers = {{"version", ok("\"19.03.1\"\n")}};
    test::writeFile(home / ".docker/config.json", R"({"currentContext":"ci-remote"})");
    EXPECT_EQ(issuesOf(scan()),
              (std::vector<std::string>{"remoteEngine issue.docker.otherContext|ci-remote",
                                        "toolUnsupported issue.docker.unsupported|19.03.1"}));
}

// Owner names follow the engine kind and are rendered in the language set when the scan ran. The
// disk finding is Docker Desktop's for every kind.
TEST_F(DockerAdapterTest, FindingsNameTheEngineTheyCameFrom) {
    test::writeFileOfSize(diskImage(), 1000);
    runningEngine();
    // The language of the other tests comes back however this one ends.
    struct LanguageKept {
        // The destructor of kept runs on every way out of the test, including the early return of
        // a failed ASSERT_EQ, so the saved language is restored.
        std::optional<std::string> language = Localizer::shared().language();
        ~LanguageKept() { Localizer::shared().setLanguage(language); }
    } const kept;
    for (const char* scanLanguage : {"en", "tr"}) {
        Localizer::shared().setLanguage(scanLanguage);
        for (const auto& [kind, key] : std::vector<std::pair<DockerEngineKind, std::string>>{
                 {DockerEngineKind::desktop, "owner.dockerDesktop"},
                 {DockerEngineKind::rootless, "owner.docker"},
                 {DockerEngineKind::system, "owner.docker"}}) {
            SCOPED_TRACE(std::string(scanLanguage) + " " + key);
            const AdapterOutput output = adapter(kind).scan(context());
            // Four findings: the 1000-byte disk image plus the three the running engine reports.
            ASSERT_EQ(output.findings.size(), 4u);
            for (const auto& finding : output.findings) {
                // The disk image is the desktop engine's, whichever engine answers.
                const std::string owner = finding.id == "docker.disk" ? "owner.dockerDesktop" : key;
                EXPECT_EQ(finding.owner, Localizer::shared().stringInLanguage({owner, {}}, scanLanguage))
                    << finding.id;
            }
        }
    }
    // A product's name, the same in every language.
    for (const char* inLanguage : {"en", "tr"}) {
        // Both owner keys must render to the same product name in each language, so only the key
        // choice above can differ between engines.
        EXPECT_EQ(Localizer::shared().stringInLanguage({"owner.docker", {}}, inLanguage), "Docker");
        EXPECT_EQ(Localizer::shared().stringInLanguage({"owner.dockerDesktop", {}}, inLanguage),
                  "Docker Desktop");
    }
}

// The technical name of the build-cache finding follows whether buildx version succeeds. With the
// plugin the buildx prune command is named, otherwise docker builder prune.
TEST_F(DockerAdapterTest, TheBuildCacheFindingNamesThePruneThatWillRun) {
    runningEngine();
    const std::vector<std::pair<CommandOutcome<CommandResult>, std::string>> cases{
        {ok("github.com/docker/buildx v0.14.0\n"), "docker buildx prune --all"},
        {CommandResult{1, "", "docker: 'buildx' is not a docker command.\n", false, false},
         "docker builder prune --all"},
    };
    for (const auto& [answer, technicalName] : cases) {
        runner->answers.insert_or_assign("buildx version", answer);
        const AdapterOutput output = scan();
        const Finding* cache = findingWithID(output, "docker.buildCache");
        ASSERT_NE(cache, nullptr);
        EXPECT_EQ(cache->technicalName, technicalName);
    }
    // Without a build cache the plugin is not asked.
    runner->answers.insert_or_assign("system df", ok(usageLine("Build Cache", "0", "0B", "0B")));
    runner->calls.clear();
    EXPECT_EQ(findingWithID(scan(), "docker.buildCache"), nullptr);
    EXPECT_EQ(runner->commands(),
              (std::vector<std::string>{"version", "system", "container", "container", "image"}));
    // A stop while the plugin is asked ends the scan there.
    runningEngine();
    runner->answers.insert_or_assign("buildx version", CommandError::cancelled());
    // A cancelled buildx answer ends the scan after the containers-and-volumes finding, so neither
    // cache nor image finding follows. No disk image exists in this test.
    EXPECT_EQ(test::findingIDs(scan()), std::vector<std::string>{"docker.containersVolumes"});
}

// Two listing lines for one image id become one finding. The title uses the first name, and the
// tags row joins all names with a comma.
TEST_F(DockerAdapterTest, AnImageWithSeveralNamesShowsThemAll) {
    runningEngine();
    const std::string id = imageID('b');
    runner->answers.insert_or_assign(
        "image ls", ok(imageLine(id, "two", "1", "<none>") + imageLine(id, "other/two", "latest", "<none>")));
    const AdapterOutput output = scan();
    const Finding* image = findingWithID(output, "docker.image:" + id);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(test::findingIDs(output).size(), 3u);
    EXPECT_EQ(image->title, (LocalizedText{"rule.docker.image.title", {"two:1"}}));
    ASSERT_FALSE(image->details.empty());
    EXPECT_EQ(image->details[0], (DetailRow{{"detail.docker.tags", {}}, "two:1, other/two:latest"}));

    // Any number of names of up to 512 characters each: the row is cut to a length cheap to lay out.
    std::string lines;
    // 1000 names of over 500 characters each. The row is cut to namesTextLength - 1 bytes plus the
    // three-byte UTF-8 ellipsis, and starts with the first name.
    for (int i = 0; i < 1000; ++i) {
        lines += imageLine(id, "team" + std::to_string(i) + "/" + std::string(500, 'n'), "1", "<none>");
    }
    runner->answers.insert_or_assign("image ls", ok(lines));
    const AdapterOutput many = scan();
    image = findingWithID(many, "docker.image:" + id);
    ASSERT_NE(image, nullptr);
    ASSERT_FALSE(image->details.empty());
    EXPECT_EQ(image->details[0].label.key, "detail.docker.tags");
    EXPECT_EQ(image->details[0].value.size(),
              DockerClient::namesTextLength - 1 + std::string("\u2026").size());
    EXPECT_TRUE(image->details[0].value.starts_with("team0/"));
}

// Build-cache protection from the process table. A build subcommand of docker-buildx or buildctl
// means in use. A docker process whose arguments are unknown means uncertain unless a build is
// also seen. An unreadable table means uncertain.
TEST_F(DockerAdapterTest, BuildCacheProtectionFollowsRunningBuilds) {
    // Each snapshot has process id 100, an executable path and optional arguments, and leaves the
    // last two fields empty.
    const auto process = [](std::string path, std::optional<std::vector<std::string>> arguments) {
        return ProcessInfoSnapshot{100, std::move(path), std::move(arguments), std::nullopt, std::nullopt};
    };
    struct Case {
        std::string name;
        ProcessTable processes;
        ProtectionState protection;
        std::optional<std::string> reason;
    };
    const std::vector<Case> cases{
        {"no build",
         {{process("/usr/bin/docker", {{"docker", "compose", "up", "--build"}})}, true},
         ProtectionState::inactiveVerified,
         std::nullopt},
        {"buildx build",
         {{process("/usr/libexec/docker/cli-plugins/docker-buildx", {{"docker-buildx", "build", "."}})},
          true},
         ProtectionState::inUse,
         "usage.docker.buildRunning"},
        {"arguments unknown",
         {{process("/usr/bin/docker", std::nullopt)}, true},
         ProtectionState::usageUncertain,
         "usage.docker.buildUncertain"},
        {"building beats unknown",
         {{process("/usr/bin/docker", std::nullopt), process("/usr/bin/buildctl", {{"buildctl", "build"}})},
          true},
         ProtectionState::inUse,
         "usage.docker.buildRunning"},
        // No process table at all proves nothing.
        {"process table unreadable",
         {{}, false},
         ProtectionState::usageUncertain,
         "usage.processListUnavailable"},
    };
    runningEngine();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AdapterOutput output = scan(std::nullopt, c.processes);
        const Finding* cache = findingWithID(output, "docker.buildCache");
        ASSERT_NE(cache, nullptr);
        EXPECT_EQ(cache->protection, c.protection);
        EXPECT_EQ(cache->protectionReason,
                  c.reason ? std::optional<LocalizedText>(LocalizedText{*c.reason, {}}) : std::nullopt);
    }

    // An empty build cache is no finding; a missing disk-usage record gives the 0-and-dash rows.
    for (const std::string size : {"0B", "N/A"}) {
        // The usage report now holds only a Build Cache line. Containers and volumes therefore
        // have no record, and each row shows a count of 0 with a dash in place of the size.
        runner->answers.insert_or_assign("system df", ok(usageLine("Build Cache", "0", size, "0B")));
        const AdapterOutput output = scan();
        EXPECT_EQ(findingWithID(output, "docker.buildCache"), nullptr) << size;
        const Finding* volumes = findingWithID(output, "docker.containersVolumes");
        ASSERT_NE(volumes, nullptr);
        EXPECT_EQ(volumes->size.logicalBytes, 0);
        EXPECT_EQ(volumes->details[0].value, "0 \u00B7 \u2014");
        EXPECT_EQ(volumes->details[1].value, "0 \u00B7 \u2014");
    }
}

// Image class, title and reuse text depend on repository, tag and digest. Example: my-service:dev
// without a digest becomes userData with the rule's own reuse text and a localBuild uncertainty.
// app-base:1.2 with a digest becomes redownloadRequired with the pull reuse text, unless the
// rule's class is unknown, which is kept.
TEST_F(DockerAdapterTest, ImagesAreClassifiedByHowTheyCanComeBack) {
    struct Case {
        std::string repository;
        std::string tag;
        std::string digest;
        DataClass ruleClass;
        std::string titleKey;
        std::string titleArgument;
        DataClass dataClass;
        std::string reuseKey;
        std::vector<std::string> uncertainty;
    };
    // A dangling image is titled by the first 19 characters of its id, since it has no name to
    // show.
    const std::string id = imageID('b');
    const std::vector<Case> cases{
        {"app-base",
         "1.2",
         kDigest,
         DataClass::regenerable,
         "rule.docker.image.title",
         "app-base:1.2",
         DataClass::redownloadRequired,
         "reuse.docker.image.pull",
         {"uncertainty.docker.sharedLayers"}},
        {"app-base",
         "1.2",
         kDigest,
         DataClass::unknown,
         "rule.docker.image.title",
         "app-base:1.2",
         DataClass::unknown,
         "reuse.docker.image.pull",
         {"uncertainty.docker.sharedLayers"}},
        {"my-service",
         "dev",
         "<none>",
         DataClass::regenerable,
         "rule.docker.image.title",
         "my-service:dev",
         DataClass::userData,
         "rule.docker.image.reuse",
         {"uncertainty.docker.sharedLayers", "uncertainty.docker.localBuild"}},
        {"<none>",
         "<none>",
         "<none>",
         DataClass::regenerable,
         "rule.docker.image.dangling.title",
         id.substr(0, 19),
         DataClass::userData,
         "rule.docker.image.reuse",
         {"uncertainty.docker.sharedLayers", "uncertainty.docker.localBuild"}},
        // Dangling but once pulled: it can be pulled again, yet nothing names it any more.
        {"<none>",
         "<none>",
         kDigest,
         DataClass::regenerable,
         "rule.docker.image.dangling.title",
         id.substr(0, 19),
         DataClass::userData,
         "reuse.docker.image.pull",
         {"uncertainty.docker.sharedLayers"}},
        {"<none>",
         "7",
         kDigest,
         DataClass::regenerable,
         "rule.docker.image.title",
         "<none>:7",
         DataClass::redownloadRequired,
         "reuse.docker.image.pull",
         {"uncertainty.docker.sharedLayers"}},
    };
    runningEngine();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.repository + ":" + c.tag + " " + c.digest);
        RuleBook rules = RuleBook::load();
        // Only the rule's data class changes per case. This shows which cases take their class
        // from the rule and which set their own.
        rules.rules.at("docker.image").dataClass = c.ruleClass;
        runner->answers.insert_or_assign("image ls", ok(imageLine(id, c.repository, c.tag, c.digest)));
        const AdapterOutput output = scan(std::move(rules));
        const Finding* image = findingWithID(output, "docker.image:" + id);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->title, (LocalizedText{c.titleKey, {c.titleArgument}}));
        EXPECT_EQ(image->dataClass, c.dataClass);
        EXPECT_EQ(image->reuse.key, c.reuseKey);
        std::vector<std::string> uncertainty;
        for (const auto& text : image->uncertainty) {
            uncertainty.push_back(test::describe(text));
        }
        EXPECT_EQ(uncertainty, c.uncertainty);
    }
}

// One command fails per case. A timeout gives listTimedOut. A failure, truncation or launch error,
// or output no record can be read from, gives listFailed. A cancellation gives no issue. Findings
// built from the broken listing are dropped; if the image list is unknown, no image is called
// unused.
TEST_F(DockerAdapterTest, AListingThatIsNotWholeIsAnIssueAndNeverAFinding) {
    const CommandResult timedOut{143, "", "", false, true};
    const CommandResult truncated{0, "", "", true, false};
    const std::string unused = "docker.image:" + imageID('b');
    struct Case {
        std::string command;
        CommandOutcome<CommandResult> answer;
        std::vector<std::string> issues;
        std::vector<std::string> findings;
    };
    const std::vector<Case> cases{
        // Without the report, the containers and volumes are not 0 bytes: they are unknown.
        {"system df", kFailed, {"toolUnsupported issue.docker.listFailed"}, {"docker.disk", unused}},
        {"system df", timedOut, {"timeout issue.docker.listTimedOut"}, {"docker.disk", unused}},
        {"system df", truncated, {"toolUnsupported issue.docker.listFailed"}, {"docker.disk", unused}},
        {"system df", CommandError::cancelled(), {}, {}},
        // An old tool printing the word "json" for every record has listed nothing readable.
        {"system df",
         ok("json\njson\njson\njson\n"),
         {"toolUnsupported issue.docker.listFailed"},
         {"docker.disk", unused}},
        {"image ls",
         ok("json\njson\n"),
         {"toolUnsupported issue.docker.listFailed"},
         {"docker.disk", "docker.containersVolumes", "docker.buildCache"}},
        // The images in use are unknown, so no image may be called unused.
        {"container ls",
         truncated,
         {"toolUnsupported issue.docker.listFailed"},
         {"docker.disk", "docker.containersVolumes", "docker.buildCache"}},
        {"container ls",
         CommandError::launchFailed("Exec format error"),
         {"toolUnsupported issue.docker.listFailed"},
         {"docker.disk", "docker.containersVolumes", "docker.buildCache"}},
        {"container inspect",
         timedOut,
         {"timeout issue.docker.listTimedOut"},
         {"docker.disk", "docker.containersVolumes", "docker.buildCache"}},
        {"container inspect",
         CommandResult{1, "", "No such container", false, false},
         {"toolUnsupported issue.docker.listFailed"},
         {"docker.disk", "docker.containersVolumes", "docker.buildCache"}},
        {"container inspect",
         CommandError::cancelled(),
         {},
         {"docker.disk", "docker.containersVolumes", "docker.buildCache"}},
        {"image ls",
         truncated,
         {"toolUnsupported issue.docker.listFailed"},
         {"docker.disk", "docker.containersVolumes", "docker.buildCache"}},
        {"image ls",
         timedOut,
         {"timeout issue.docker.listTimedOut"},
         {"docker.disk", "docker.containersVolumes", "docker.buildCache"}},
        {"image ls",
         CommandError::cancelled(),
         {},
         {"docker.disk", "docker.containersVolumes", "docker.buildCache"}},
    };
    test::writeFileOfSize(diskImage(), 1000);
    // The disk image stays in place. When system df fails, the disk finding is expected with only
    // its two size rows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + " " +
                     ::testing::PrintToString(c.answer.hasValue() ? c.answer->exitStatus : -1));
        // The healthy answers are restored before each case overrides a single command, so only
        // one listing fails at a time.
        runningEngine();
        runner->answers.insert_or_assign(c.command, c.answer);
        const AdapterOutput output = scan();
        EXPECT_EQ(issuesOf(output), c.issues);
        EXPECT_EQ(test::findingIDs(output), c.findings);
        if (const Finding* disk = findingWithID(output, "docker.disk");
            disk != nullptr && c.command == "system df") {
            EXPECT_EQ(disk->details.size(), 2u);
        }
    }
}

// Removing one rule drops its findings and any command only that finding needs, with no issue.
// Without the image rule no container or image command runs, and without the cache rule buildx is
// not asked.
TEST_F(DockerAdapterTest, AMissingRuleDropsItsFindingsAndCommands) {
    struct Case {
        std::string rule;
        std::vector<std::string> findings;
        std::vector<std::string> commands;
    };
    const std::string unused = "docker.image:" + imageID('b');
    const std::vector<Case> cases{
        {"docker.disk",
         {"docker.containersVolumes", "docker.buildCache", unused},
         {"version", "system", "buildx", "container", "container", "image"}},
        {"docker.containersVolumes",
         {"docker.disk", "docker.buildCache", unused},
         {"version", "system", "buildx", "container", "container", "image"}},
        // No build-cache rule: the plugin is not asked.
        {"docker.buildCache",
         {"docker.disk", "docker.containersVolumes", unused},
         {"version", "system", "container", "container", "image"}},
        // No image rule: no container or image command is run.
        {"docker.image",
         {"docker.disk", "docker.containersVolumes", "docker.buildCache"},
         {"version", "system", "buildx"}},
    };
    test::writeFileOfSize(diskImage(), 1000);
    runningEngine();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        RuleBook rules = RuleBook::load();
        // erase returning 1 confirms the rule was in the loaded book, so each case really removes
        // something.
        ASSERT_EQ(rules.rules.erase(c.rule), 1u);
        runner->calls.clear();
        const AdapterOutput output = scan(std::move(rules));
        EXPECT_TRUE(output.issues.empty());
        EXPECT_EQ(test::findingIDs(output), c.findings);
        EXPECT_EQ(runner->commands(), c.commands);
        // The disk image is there, so whatever else is found lies inside it.
        for (const auto& finding : output.findings) {
            // The disk image is present, so every finding other than the disk itself is expected
            // to name docker.disk as its container.
            EXPECT_EQ(finding.containedIn,
                      finding.id == "docker.disk" ? std::nullopt : std::optional<std::string>("docker.disk"));
        }
    }
}

/// A fake `docker` that answers only on the expected socket; the real runner starts it.
TEST(DockerAdapterThroughTheRunner, ReadsAFakeTool) {
    test::TempDir dir;
    test::makeDirs(dir / "bin");
    ASSERT_EQ(::chmod((dir / "bin").c_str(), 0755), 0);
    const std::string socket = dir / "engine.sock";
    test::makeSocket(socket);
    const std::string used = imageID('a');
    const std::string unused = imageID('b');
    // The script exits 9 unless its first two arguments are -H and the unix URL of the socket. It
    // then answers by its next two arguments and exits 2 for anything else, including buildx
    // version.
    test::writeFile(dir / "bin/docker",
                    "#!/bin/sh\n"
                    "[ \"$1\" = -H ] && [ \"$2\" = 'unix://" +
                        socket +
                        "' ] || exit 9\n"
                        "shift 2\n"
                        "case \"$1 $2\" in\n"
                        "  'version --format') printf '\"27.3.1\"\\n' ;;\n"
                        "  'system df') printf '%s' '" +
                        usageLine("Build Cache", "1", "1GB", "1GB") +
                        "' ;;\n"
                        "  'container ls') printf '%s\\n' " +
                        std::string(64, 'c') +
                        " ;;\n"
                        "  'container inspect') printf '\"%s\"\\n' " +
                        used +
                        " ;;\n"
                        "  'image ls') printf '%s' '" +
                        imageLine(used, "db", "16", kDigest) + imageLine(unused, "tool", "2", "<none>") +
                        "' ;;\n"
                        "  *) exit 2 ;;\n"
                        "esac\n");
    ASSERT_EQ(::chmod((dir / "bin/docker").c_str(), 0755), 0);

    struct Case {
        std::int64_t outputLimit;
        std::vector<std::string> issues;
        std::vector<std::string> findings;
    };
    // With 4 MiB of room every answer fits: db:16 is in use, and tool:2 is the one image finding.
    // No disk image or data root exists here.
    const std::vector<Case> cases{
        {4 * 1024 * 1024, {}, {"docker.containersVolumes", "docker.buildCache", "docker.image:" + unused}},
        // Room for every answer except the image list: cut short, it reports nothing.
        {200, {"toolUnsupported issue.docker.listFailed"}, {"docker.containersVolumes", "docker.buildCache"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outputLimit);
        // A real process runner whose only docker candidate is the script, with the case's limit
        // on how much output it reads.
        const auto runner = std::make_shared<ProcessCommandRunner>(
            c.outputLimit, ProcessCommandRunner::CandidateTable{{AllowedTool::docker, {dir / "bin/docker"}}});
        // One system socket and no data roots, scanned with a context built around the real
        // runner.
        const AdapterOutput output = DockerAdapter(DockerLocations{{{socket, DockerEngineKind::system}}, {}})
                                         .scan(test::makeScanContext(dir.path(), {.runner = runner}));
        EXPECT_EQ(issuesOf(output), c.issues);
        EXPECT_EQ(test::findingIDs(output), c.findings);
    }
}

}  // namespace
}  // namespace tovra
