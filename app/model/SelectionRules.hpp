#pragma once

// Which findings the user may select, what each one would free, and how the selection and the manual
// overrides carry over to a new session.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "TovraCore/model/Finding.hpp"

namespace tovra::app {

/// Finding ids: the selection and the manual overrides.
using FindingIDs = std::set<std::string>;

/// Allocated bytes, else logical bytes, else 0: the figure of rows, headers and page totals.
[[nodiscard]] inline std::int64_t onDiskBytes(const Finding& finding) {
    return finding.size.allocatedOrLogicalBytes();
}

/// The estimate of what cleaning would free; without one, the on-disk figure of an unlocked finding,
/// else 0.
[[nodiscard]] std::int64_t reclaimableBytes(const Finding& finding, const FindingIDs& overrides);

/// Cleanable, or unlocked for manual cleanup while its rule allows manual trashing and nothing uses it.
[[nodiscard]] bool isSelectable(const Finding& finding, const FindingIDs& overrides);

/// The overrides of findings that `findings` still holds and that still allow manual trashing.
[[nodiscard]] FindingIDs reducedOverrides(const std::vector<Finding>& findings, const FindingIDs& overrides);

/// The selected ids whose finding in `findings` is still selectable under `overrides` (already reduced).
[[nodiscard]] FindingIDs reducedSelection(const std::vector<Finding>& findings, const FindingIDs& selection,
                                          const FindingIDs& overrides);

}  // namespace tovra::app
