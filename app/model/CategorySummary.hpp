#pragma once

// The dashboard's rows of categories: what each category holds and how much of the disk it takes.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "TovraCore/model/Enumerations.hpp"
#include "TovraCore/model/Finding.hpp"

namespace tovra::app {

/// The colour of a category row, after its dominant data class; the views pick the actual colours.
enum class SummaryTint { green, blue, orange, gray };

}  // namespace tovra::app

template <>
struct tovra::EnumTexts<tovra::app::SummaryTint> {
    static constexpr std::array<std::string_view, 4> texts{"green", "blue", "orange", "gray"};
};

namespace tovra::app {

/// regenerable green, redownloadRequired blue, userData orange, unknown gray.
[[nodiscard]] SummaryTint summaryTint(DataClass dataClass);

/// One category's row. Identified by its category's stored text.
struct CategorySummary {
    FindingCategory category = FindingCategory::largeFile;
    /// Every visible finding of the category, nested ones included, by on-disk figure, largest first
    /// (equal figures keep the visible order). They point into the findings the summary was made from,
    /// and are valid as long as those are.
    std::vector<const Finding*> findings;
    /// The on-disk figures of the category's top-level findings only, summed (saturating).
    std::int64_t bytes = 0;
    SummaryTint tint = SummaryTint::gray;

    [[nodiscard]] std::string_view id() const { return storedText(category); }

    friend bool operator==(const CategorySummary&, const CategorySummary&) = default;
};

/// The rows of the visible findings (in visible order, by reference): a finding is top-level when it
/// lies in no other visible finding; a category whose top-level findings sum to 0 bytes or less gets no
/// row. The dominant data class is the one whose top-level findings sum the most, the earlier-declared
/// class on a tie. Rows come largest first; equal sums keep the categories' declaration order.
[[nodiscard]] std::vector<CategorySummary> categorySummaries(const std::vector<const Finding*>& visible);

}  // namespace tovra::app
