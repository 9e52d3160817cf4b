#pragma once

#include <vector>

#include "TovraCore/model/Finding.hpp"
#include "TovraCore/model/ProtectedEntry.hpp"

namespace tovra::Finalizer {

/// Merges findings with equal ids, applies the user's protections, marks nesting and sorts in
/// ranking order (without active projects). Pure.
[[nodiscard]] std::vector<Finding> finalize(std::vector<Finding> findings,
                                            const std::vector<ProtectedEntry>& protectedEntries);

/// Marks every finding whose first path lies below another finding's first path as contained in
/// the outermost such finding. A finding that already names its container keeps it.
[[nodiscard]] std::vector<Finding> nest(std::vector<Finding> findings);

}  // namespace tovra::Finalizer
