#pragma once

// Synthetic stored state for the application's benchmarks: findings shaped like a scan's and cleanup
// reports, in any number.

#include <cstddef>
#include <string>
#include <vector>

#include "TovraCore/engine/RuleBook.hpp"
#include "TovraCore/execution/ExecutionReport.hpp"
#include "TovraCore/model/Finding.hpp"
#include "TovraCore/model/ScanSession.hpp"

namespace tovra::bench {

/// Finding number `index`: one of eight rules in turn, a rule title with an argument, evidence,
/// details, and now and then one nested in the finding before it.
[[nodiscard]] Finding syntheticFinding(std::size_t index, const RuleBook& rules);

/// A finished session of `findings` synthetic findings over `roots`, made under `rules`' version.
[[nodiscard]] ScanSession syntheticSession(std::size_t findings, std::vector<std::string> roots,
                                           const RuleBook& rules, Date now);

/// Cleanup report number `index`: ten items moved to the Trash, finished `index` hours before `now`.
[[nodiscard]] ExecutionReport syntheticReport(std::size_t index, Date now);

}  // namespace tovra::bench
