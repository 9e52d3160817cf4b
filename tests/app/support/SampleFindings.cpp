/*
 * Builds findings, sessions and a rule book whose ids agree. Each sample finding names
 * `kSampleRuleID` version 1 under adapter "files", which is the one rule `sampleRules` holds. The
 * finding's data class and operation are the same as that rule's, so a model given both sees the
 * findings as made under the book's rule.
 */
#include "app/support/SampleFindings.hpp"

namespace tovra::test {

Finding sampleFinding(const std::string& id, FindingCategory category, std::int64_t bytes) {
    Finding finding;
    finding.id = id;
    finding.adapterID = "files";
    finding.ruleID = kSampleRuleID;
    finding.ruleVersion = 1;
    finding.category = category;
    finding.title = LocalizedText{id, {}};
    finding.technicalName = id;
    // The path is built from `id`, so distinct ids give distinct targets.
    finding.targets = {Target{TargetKind::path, "/home/user/" + id, std::nullopt, std::nullopt}};
    // Allocated and logical sizes are the same, so a test gets the same total whichever one the
    // code sums.
    finding.size.allocatedBytes = bytes;
    finding.size.logicalBytes = bytes;
    finding.size.confidence = MeasurementConfidence::measured;
    finding.dataClass = DataClass::regenerable;
    finding.protection = ProtectionState::inactiveVerified;
    finding.operation = OperationKind::moveToTrash;
    return finding;
}

ScanSession sampleSession(std::vector<Finding> findings, std::int64_t ruleSetVersion) {
    const Date started = *parseIso8601("2026-12-14T09:00:00Z");
    // A random id is drawn on each call, so sessions built alike still carry different ids.
    ScanSession session = ScanSession::begin(Uuid::random(), started, {}, ruleSetVersion);
    // Setting `finishedAt` one minute after the start is what makes the session a finished one.
    session.finishedAt = started + std::chrono::minutes(1);
    session.findings = std::move(findings);
    return session;
}

RuleBook sampleRules(std::int64_t version) {
    RuleBook rules;
    rules.version = version;
    CleanupRule rule;
    rule.id = kSampleRuleID;
    rule.version = 1;
    rule.adapterID = "files";
    rule.dataClass = DataClass::regenerable;
    rule.operation = OperationKind::moveToTrash;
    rule.recommendable = true;
    rules.rules.emplace(rule.id, rule);
    return rules;
}

std::vector<std::string> idsOf(const std::vector<Finding>& findings) {
    std::vector<std::string> ids;
    for (const Finding& finding : findings) {
        ids.push_back(finding.id);
    }
    return ids;
}

// Every pointer is dereferenced, so the list must hold no null entries.
std::vector<std::string> idsOf(const std::vector<const Finding*>& findings) {
    std::vector<std::string> ids;
    for (const Finding* finding : findings) {
        ids.push_back(finding->id);
    }
    return ids;
}

}  // namespace tovra::test
