/*
 * Turns the visible findings into one row per category. Every member is listed, but only findings
 * not nested in another visible finding add to the row's bytes and to its colour, so nested bytes
 * are never counted twice. Rows are built in category declaration order, then stably sorted by
 * size.
 */
#include "app/model/CategorySummary.hpp"

#include <algorithm>
#include <unordered_set>

#include "TovraCore/model/Saturating.hpp"
#include "app/model/SelectionRules.hpp"

namespace tovra::app {

SummaryTint summaryTint(DataClass dataClass) {
    switch (dataClass) {
        case DataClass::regenerable: return SummaryTint::green;
        case DataClass::redownloadRequired: return SummaryTint::blue;
        case DataClass::userData: return SummaryTint::orange;
        case DataClass::unknown: return SummaryTint::gray;
    }
    return SummaryTint::gray;
}

std::vector<CategorySummary> categorySummaries(const std::vector<const Finding*>& visible) {
    // Holds views into the findings' ids, valid only while those findings are.
    std::unordered_set<std::string_view> ids;
    ids.reserve(visible.size());
    for (const Finding* finding : visible) {
        ids.insert(finding->id);
    }
    // A finding whose container is not visible counts as top-level, since that container's bytes
    // are not in the sum.
    const auto isTopLevel = [&ids](const Finding& finding) {
        return !finding.containedIn || !ids.contains(*finding.containedIn);
    };

    constexpr auto kCategories = allCases<FindingCategory>();
    constexpr auto kClasses = allCases<DataClass>();
    std::vector<CategorySummary> summaries;
    for (const FindingCategory category : kCategories) {
        std::int64_t bytes = 0;
        std::array<std::int64_t, kClasses.size()> bytesByClass{};
        std::vector<const Finding*> members;
        for (const Finding* finding : visible) {
            if (finding->category != category) {
                continue;
            }
            members.push_back(finding);
            if (isTopLevel(*finding)) {
                bytes = saturatingAdd(bytes, onDiskBytes(*finding));
                auto& classBytes = bytesByClass[static_cast<std::size_t>(finding->dataClass)];
                classBytes = saturatingAdd(classBytes, onDiskBytes(*finding));
            }
        }
        // A category with no members, or only nested ones, sums to 0 and gets no row.
        if (bytes <= 0) {
            continue;
        }
        // The strict comparison keeps the earlier class on a tie: 10 bytes regenerable and 10
        // bytes userData give green.
        DataClass dominant = kClasses.front();
        for (const DataClass dataClass : kClasses) {
            if (bytesByClass[static_cast<std::size_t>(dataClass)] >
                bytesByClass[static_cast<std::size_t>(dominant)]) {
                dominant = dataClass;
            }
        }
        std::stable_sort(members.begin(), members.end(), [](const Finding* a, const Finding* b) {
            return onDiskBytes(*a) > onDiskBytes(*b);
        });
        summaries.push_back({category, std::move(members), bytes, summaryTint(dominant)});
    }
    // Stable, so equal sums keep the category order of the loop above.
    std::stable_sort(summaries.begin(), summaries.end(),
                     [](const CategorySummary& a, const CategorySummary& b) { return a.bytes > b.bytes; });
    return summaries;
}

}  // namespace tovra::app
