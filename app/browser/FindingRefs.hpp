#pragma once

// The browser's own copies of finding lists. A page copies the lists it shows once per change of the
// session (or of what orders it), and its rows point into that copy, which they share: no view holds a
// reference into the session, and a search or a selection change copies nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "TovraCore/model/Finding.hpp"

namespace tovra::app {

/// Findings of a snapshot, in the order shown.
using FindingRefs = std::vector<const Finding*>;

/// A view's copy of a list of findings, shared by the rows that point into it.
using FindingSnapshot = std::shared_ptr<const std::vector<Finding>>;

/// One pointer per finding of `findings`, in order.
[[nodiscard]] FindingRefs refsOf(const std::vector<Finding>& findings);

/// The sum of `value` over the findings, leaving out every finding contained in another finding of the
/// same list (its bytes are part of its container's). Saturates.
[[nodiscard]] std::int64_t totalOf(const FindingRefs& findings,
                                   const std::function<std::int64_t(const Finding&)>& value);

/// Which finding of one snapshot each of its findings is contained in, resolved once per snapshot: a
/// search refreshes many totals over parts of the same snapshot, and resolving ids on each costs more
/// than the rest of the refresh.
class ContainerLinks {
public:
    ContainerLinks() = default;
    explicit ContainerLinks(const FindingSnapshot& snapshot);

    [[nodiscard]] const FindingSnapshot& snapshot() const { return snapshot_; }

    /// `totalOf` for findings of the snapshot (any other list is resolved by id).
    [[nodiscard]] std::int64_t totalOf(const FindingRefs& findings,
                                       const std::function<std::int64_t(const Finding&)>& value) const;

private:
    [[nodiscard]] std::optional<std::size_t> positionOf(const Finding* finding) const;

    FindingSnapshot snapshot_;
    /// Per position in the snapshot, its container's position; empty when no finding has one.
    std::vector<std::optional<std::size_t>> containerOf_;
};

}  // namespace tovra::app
