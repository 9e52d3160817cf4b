/*
 * Builds the block keys and cuts findings into category blocks for the block pages, and counts a
 * block's select-all state. categoryBlocks sorts findings into a fixed array indexed by the
 * category's enum value and keeps a saturating on-disk sum per slot. It then orders the non-empty
 * slots by sum with a stable sort, so ties keep their declaration order.
 */
#include "app/browser/BlockLayout.hpp"

#include <algorithm>
#include <array>

#include "TovraCore/model/Saturating.hpp"

namespace tovra::app {

std::string groupCaseName(RecommendationGroup group) {
    switch (group) {
        case RecommendationGroup::regenerable: return "regenerable";
        case RecommendationGroup::reinstall: return "reinstall";
        case RecommendationGroup::manualReview: return "manualReview";
        case RecommendationGroup::protected_: return "protected";
        case RecommendationGroup::analysisOnly: return "analysisOnly";
    }
    // Reached only for a value outside the enumeration; it falls back to the analysis-only name.
    return "analysisOnly";
}

std::string blockKey(RecommendationGroup group, FindingCategory category) {
    // Joined with a hyphen, so a manual-review block's key reads "manualReview-" followed by the
    // category's stored text.
    return groupCaseName(group) + "-" + std::string(storedText(category));
}

std::string appsBlockKey(FindingCategory category) {
    return "apps-" + std::string(storedText(category));
}

std::vector<CategoryItems> categoryBlocks(const FindingRefs& findings) {
    constexpr auto kCategories = allCases<FindingCategory>();
    std::array<CategoryItems, kCategories.size()> byCategory;
    std::array<std::int64_t, kCategories.size()> sums{};
    for (const Finding* finding : findings) {
        // The enum value is used as the array index, so categories are expected to run from 0 to
        // one less than the size of allCases.
        const auto index = static_cast<std::size_t>(finding->category);
        byCategory[index].category = finding->category;
        byCategory[index].items.push_back(finding);
        // The sum saturates instead of wrapping, so a very large total cannot turn negative and
        // drop its block to the end.
        sums[index] = saturatingAdd(sums[index], onDiskBytes(*finding));
    }
    std::vector<std::size_t> present;
    for (std::size_t index = 0; index < kCategories.size(); ++index) {
        if (!byCategory[index].items.empty()) {
            present.push_back(index);
        }
    }
    // Example: sums 5, 9 and 5 for categories 0, 1 and 2 give the order 1, 0, 2; the two 5s keep
    // their order.
    std::stable_sort(present.begin(), present.end(),
                     [&](std::size_t a, std::size_t b) { return sums[a] > sums[b]; });
    std::vector<CategoryItems> blocks;
    blocks.reserve(present.size());
    for (const std::size_t index : present) {
        blocks.push_back(std::move(byCategory[index]));
    }
    return blocks;
}

SelectAllState BlockSelection::state() const {
    if (selected == 0) {
        return SelectAllState::none;
    }
    // With 3 selectable: 0 selected gives none, 3 gives all, and 1 or 2 give some.
    return selected == selectable ? SelectAllState::all : SelectAllState::some;
}

BlockSelection blockSelection(const FindingRefs& items, const FindingIDs& selection,
                              const FindingIDs& overrides) {
    BlockSelection counts;
    for (const Finding* finding : items) {
        if (isSelectable(*finding, overrides)) {
            ++counts.selectable;
            // The selection is checked only for selectable findings, so both counts stay within
            // the selectable set.
            if (selection.contains(finding->id)) {
                ++counts.selected;
            }
        }
    }
    return counts;
}

}  // namespace tovra::app
