#pragma once

// Findings and sessions made in a line, for the app's tests.

#include <cstdint>
#include <string>
#include <vector>

#include "TovraCore/engine/RuleBook.hpp"
#include "TovraCore/model/Finding.hpp"
#include "TovraCore/model/ScanSession.hpp"

namespace tovra::test {

/// The rule every sample finding is made under.
inline constexpr char kSampleRuleID[] = "test.rule";

/// A cleanable finding: regenerable, inactive and verified, moved to the Trash, measured at `bytes`
/// allocated bytes, under `kSampleRuleID` version 1, with the path "/home/user/<id>" and its id as the
/// title key (a missing key renders as itself).
[[nodiscard]] Finding sampleFinding(const std::string& id,
                                    FindingCategory category = FindingCategory::nodeModules,
                                    std::int64_t bytes = 1'000);

/// A finished session of `findings`, started at 2026-12-14 09:00:00 UTC, under rules of `ruleSetVersion`.
[[nodiscard]] ScanSession sampleSession(std::vector<Finding> findings, std::int64_t ruleSetVersion = 1);

/// A rule book of `version` holding only `kSampleRuleID` (version 1, recommendable).
[[nodiscard]] RuleBook sampleRules(std::int64_t version = 1);

/// The ids of the findings, in order.
[[nodiscard]] std::vector<std::string> idsOf(const std::vector<Finding>& findings);
[[nodiscard]] std::vector<std::string> idsOf(const std::vector<const Finding*>& findings);

}  // namespace tovra::test
