/*
 * Builds benchmark input from an index: syntheticFinding derives every field of a finding from its
 * index, syntheticSession fills a session with findings 0 to n-1, and syntheticReport makes a
 * ten-item report dated back from now. Apart from the UUIDs of the session and reports, the same
 * index always gives the same data.
 */
#include "bench/SyntheticSession.hpp"

#include <array>
#include <chrono>

namespace tovra::bench {
namespace {

// kRules and kCategories are paired by position: kind 5 is "unity.library" with unityLibrary. Both
// must keep the same order and length.
constexpr std::array<const char*, 8> kRules{"node.modules", "xcode.derivedData", "packages.cache",
                                            "apps.cache",   "files.large",       "unity.library",
                                            "docker.image", "apps.logs"};
constexpr std::array<FindingCategory, 8> kCategories{
    FindingCategory::nodeModules, FindingCategory::xcodeDerivedData, FindingCategory::packageCache,
    FindingCategory::appCache,    FindingCategory::largeFile,        FindingCategory::unityLibrary,
    FindingCategory::dockerImage, FindingCategory::appLogs};

}  // namespace

Finding syntheticFinding(std::size_t index, const RuleBook& rules) {
    // The kind cycles every 8 findings: index 10 gives kind 2, "packages.cache".
    const std::size_t kind = index % kRules.size();
    // Four consecutive indexes share a project: index 10 is in Project2, at
    // "/home/developer/Code/Project2/part-10".
    const std::string project = "Project" + std::to_string(index / 4);
    const std::string path = "/home/developer/Code/" + project + "/part-" + std::to_string(index);
    Finding finding;
    finding.ruleID = kRules[kind];
    finding.id = finding.ruleID + ":" + path;
    finding.adapterID = "files";
    const CleanupRule* rule = rules.rule(finding.ruleID);
    // The version of the rule in the book, or 1 when the book has no such rule.
    finding.ruleVersion = rule != nullptr ? rule->version : 1;
    finding.category = kCategories[kind];
    finding.title = LocalizedText{"rule." + finding.ruleID + ".title", {project}};
    finding.technicalName = "part-" + std::to_string(index);
    finding.owner = project;
    finding.ownerPath = "/home/developer/Code/" + project;
    // Fixed device number, and an inode of 1,000,000 plus the index, so each finding's identity is
    // distinct.
    finding.targets = {Target::forPath(path, FileIdentity{66306, 1'000'000 + index, FileKind::directory})};
    // Index 10 gives 79,190 bytes; the modulo keeps sizes below 5,000,000,000, and the three sizes
    // are equal.
    finding.size.allocatedBytes = static_cast<std::int64_t>((index * 7919) % 5'000'000'000);
    finding.size.logicalBytes = finding.size.allocatedBytes;
    finding.size.estimatedReclaimableBytes = finding.size.allocatedBytes;
    // Every 13th finding is partial, every 11th in use, every 5th allows manual trash; the data
    // class cycles through values 0, 1 and 2.
    finding.size.confidence =
        index % 13 == 0 ? MeasurementConfidence::partial : MeasurementConfidence::measured;
    finding.dataClass = static_cast<DataClass>(index % 3);
    finding.protection = index % 11 == 0 ? ProtectionState::inUse : ProtectionState::inactiveVerified;
    finding.operation = OperationKind::moveToTrash;
    finding.consequence = LocalizedText{"rule." + finding.ruleID + ".consequence", {}};
    finding.reuse = LocalizedText{"rule." + finding.ruleID + ".reuse", {}};
    finding.evidence = {LocalizedText{"evidence.node.packageJson", {finding.ownerPath.value()}}};
    finding.details = {DetailRow{LocalizedText{"detail.subfolder", {}}, "part"}};
    // Each later index is 600 seconds newer.
    finding.lastModified = dateFromSeconds(1'700'000'000 + static_cast<std::int64_t>(index) * 600);
    finding.manualTrashAllowed = index % 5 == 0;
    if (index % 17 == 1) {
        // Built the same way as the id of finding index - 1: index 18 points at
        // "xcode.derivedData:/home/developer/Code/Project4/part-17". This happens for indexes 1,
        // 18, 35 and so on.
        finding.containedIn = kRules[(index - 1) % kRules.size()] + std::string(":/home/developer/Code/") +
                              "Project" + std::to_string((index - 1) / 4) + "/part-" +
                              std::to_string(index - 1);
    }
    return finding;
}

ExecutionReport syntheticReport(std::size_t index, Date now) {
    ExecutionReport report;
    report.planID = Uuid::random();
    // Report index finished that many hours before now and started two minutes earlier.
    report.finishedAt = now - std::chrono::hours(index);
    report.startedAt = report.finishedAt - std::chrono::minutes(2);
    // Ten succeeded items of 1,000,000 bytes each, all trashed under the same fake home.
    for (std::size_t item = 0; item < 10; ++item) {
        ItemResult result;
        result.item.id = Uuid::random();
        result.item.findingID = "node.modules:/home/developer/Code/P/part-" + std::to_string(item);
        result.item.ruleID = "node.modules";
        result.item.title = LocalizedText{"rule.node.modules.title", {"P"}};
        result.item.target =
            Target::forPath("/home/developer/Code/P/part-" + std::to_string(item), std::nullopt);
        result.item.operation = OperationKind::moveToTrash;
        result.status = ItemStatus::succeeded;
        result.bytesMovedToTrash = 1'000'000;
        result.trashedPath = "/home/developer/.local/share/Trash/files/part-" + std::to_string(item);
        result.finishedAt = report.finishedAt;
        report.items.push_back(result);
    }
    return report;
}

ScanSession syntheticSession(std::size_t findings, std::vector<std::string> roots, const RuleBook& rules,
                             Date now) {
    ScanSession session = ScanSession::begin(Uuid::random(), now, std::move(roots), rules.version);
    session.finishedAt = now;
    // Reserved once, since the count is known.
    session.findings.reserve(findings);
    for (std::size_t i = 0; i < findings; ++i) {
        session.findings.push_back(syntheticFinding(i, rules));
    }
    return session;
}

}  // namespace tovra::bench
