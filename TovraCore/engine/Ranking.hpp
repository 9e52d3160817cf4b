#pragma once

// How findings are grouped, ordered and recommended.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TovraCore/engine/RuleBook.hpp"
#include "TovraCore/model/Finding.hpp"

namespace tovra {

/// Ordered by raw value; stored in JSON as that integer.
enum class RecommendationGroup {
    regenerable = 0,
    reinstall = 1,
    manualReview = 2,
    protected_ = 3,
    analysisOnly = 4
};

/// The group of a raw value 0 to 4; absent for any other number.
[[nodiscard]] std::optional<RecommendationGroup> recommendationGroupFromRawValue(std::int64_t raw);

/// All five groups in raw-value order.
inline constexpr std::array<RecommendationGroup, 5> kAllRecommendationGroups{
    RecommendationGroup::regenerable, RecommendationGroup::reinstall, RecommendationGroup::manualReview,
    RecommendationGroup::protected_, RecommendationGroup::analysisOnly};

/// Folder paths of the projects the user marked as active.
using ActiveProjects = std::set<std::string>;

namespace Ranking {

[[nodiscard]] RecommendationGroup group(const Finding& finding);

/// Group, then not-in-an-active-project first, then stronger evidence, larger size, older
/// modification, and finally the id.
[[nodiscard]] bool areInIncreasingOrder(const Finding& a, const Finding& b,
                                        const ActiveProjects& activeProjects);

/// Stable sort in ranking order.
void sort(std::vector<Finding>& findings, const ActiveProjects& activeProjects);

[[nodiscard]] std::vector<Finding> sorted(std::vector<Finding> findings,
                                          const ActiveProjects& activeProjects);

/// Recommended for cleanup: regenerable group, cleanable, fully measured, made under the current
/// version of a recommendable rule, without doubts, and not in an active project.
[[nodiscard]] bool isRecommended(const Finding& finding, const RuleBook& rules,
                                 const ActiveProjects& activeProjects);

/// The texts that explain the finding: its class, its protection, its evidence, its age (a medium
/// date in the core localizer's language, else the user's locale), its active project, and a note
/// that age alone says little.
[[nodiscard]] std::vector<LocalizedText> reasons(const Finding& finding,
                                                 const ActiveProjects& activeProjects);

/// The size the order compares: reclaimable estimate, else allocated, else logical, else 0.
[[nodiscard]] std::int64_t rankingSize(const Finding& finding);

}  // namespace Ranking

/// Sum of `value` over the findings, leaving out those whose container is in the same list (their
/// bytes are part of the container's). Missing values count 0; the sum saturates.
[[nodiscard]] std::int64_t totalBytes(
    const std::vector<Finding>& findings,
    const std::function<std::optional<std::int64_t>(const Finding&)>& value);
/// The same over findings given by reference.
[[nodiscard]] std::int64_t totalBytes(
    const std::vector<const Finding*>& findings,
    const std::function<std::optional<std::int64_t>(const Finding&)>& value);

}  // namespace tovra
