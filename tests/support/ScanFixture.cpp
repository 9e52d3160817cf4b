/*
 * Test helpers for scanner adapters: makeScanContext fills a ScanContext from ScanFixtureOptions,
 * using defaults for absent folders, rules and runner, while the finding helpers read an adapter's
 * output. The default runner answers as if no tool were installed, so a test starts no real
 * command unless it supplies its own runner.
 */
#include "support/ScanFixture.hpp"

#include <algorithm>

namespace tovra::test {
namespace {

// Every tool lookup finds nothing, and every run fails with toolNotFound naming the tool.
class NoToolRunner final : public CommandRunning {
public:
    [[nodiscard]] std::optional<std::string> executablePath(AllowedTool) const override {
        return std::nullopt;
    }
    [[nodiscard]] CommandOutcome<CommandResult> run(AllowedTool tool, const std::vector<std::string>&,
                                                    CommandTimeout, std::stop_token) const override {
        return CommandError::toolNotFound(std::string(storedText(tool)));
    }
};

}  // namespace

std::shared_ptr<const CommandRunning> noToolRunner() {
    return std::make_shared<NoToolRunner>();
}

// Starts from the home's defaults, so fields not set here keep their default values.
UserFolders foldersElsewhere(const std::string& home) {
    UserFolders folders = UserFolders::defaultsFor(home);
    folders.cacheHome = "/data/cache";
    folders.configHome = "/data/config";
    folders.dataHome = "/data/share";
    folders.stateHome = "/data/state";
    folders.desktop = home + "/Masaüstü";
    folders.documents = home + "/Belgeler";
    folders.downloads = home + "/İndirilenler";
    return folders;
}

std::vector<std::string> findingIDs(const AdapterOutput& output) {
    std::vector<std::string> ids;
    for (const auto& finding : output.findings) {
        ids.push_back(finding.id);
    }
    return ids;
}

const Finding* findingWithID(const AdapterOutput& output, const std::string& id) {
    const auto found = std::find_if(output.findings.begin(), output.findings.end(),
                                    [&](const Finding& finding) { return finding.id == id; });
    // Points into output, so it stays valid only while output's findings are unchanged.
    return found == output.findings.end() ? nullptr : &*found;
}

ScanContext makeScanContext(const std::string& home, ScanFixtureOptions options) {
    ScanContext context;
    context.home = home;
    context.folders = options.folders ? std::move(*options.folders) : UserFolders::defaultsFor(home);
    context.options.selectedRoots = options.roots;
    context.options.largeFileThreshold = options.largeFileThreshold;
    context.options.installerThreshold = options.installerThreshold;
    context.rules = options.rules ? std::move(*options.rules) : RuleBook::load();
    // Built after the folders are settled, since the policy is derived from them.
    context.policy = SafetyPolicy(context.folders);
    context.processes = std::move(options.processes);
    context.runner = options.runner ? std::move(options.runner) : noToolRunner();
    context.ledger = std::make_shared<InodeLedger>();
    // Needs context.options filled above; the inventory is built from the same roots and folders.
    context.inventory = WorkspaceInventory::build(options.roots, context.options, context.folders);
    context.now = std::chrono::system_clock::now();
    return context;
}

}  // namespace tovra::test
