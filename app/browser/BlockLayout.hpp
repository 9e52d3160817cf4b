#pragma once

// How the recommendations and apps-and-projects pages cut their findings into category blocks: the
// blocks' keys in the model's `expandedGroups`, their order, and the select-all state of a block.

#include <string>
#include <vector>

#include "TovraCore/engine/Ranking.hpp"
#include "TovraCore/model/Enumerations.hpp"
#include "app/browser/FindingRefs.hpp"
#include "app/model/SelectionRules.hpp"

namespace tovra::app {

/// The group's case name as keys use it: "regenerable", "reinstall", "manualReview", "protected",
/// "analysisOnly".
[[nodiscard]] std::string groupCaseName(RecommendationGroup group);

/// "<group case name>-<category>": a block of the recommendations page.
[[nodiscard]] std::string blockKey(RecommendationGroup group, FindingCategory category);
/// "apps-<category>": a block of the apps-and-projects page.
[[nodiscard]] std::string appsBlockKey(FindingCategory category);

struct CategoryItems {
    FindingCategory category = FindingCategory::largeFile;
    FindingRefs items;

    friend bool operator==(const CategoryItems&, const CategoryItems&) = default;
};

/// The findings grouped by category, each block keeping the findings' order. Blocks are ordered by
/// their on-disk sum, largest first, counting nested findings too; equal sums keep the categories'
/// declaration order, so blocks do not swap places between refreshes.
[[nodiscard]] std::vector<CategoryItems> categoryBlocks(const FindingRefs& findings);

enum class SelectAllState { none, some, all };

/// The select-all box of a block: how many of its findings may be selected, how many of those are.
struct BlockSelection {
    int selectable = 0;
    int selected = 0;

    /// None when nothing is selected (also when nothing is selectable), all when every selectable finding
    /// is, some otherwise.
    [[nodiscard]] SelectAllState state() const;
    /// What pressing the box does: select (true) unless every selectable finding is selected already.
    [[nodiscard]] bool pressSelects() const { return selected < selectable; }

    friend bool operator==(const BlockSelection&, const BlockSelection&) = default;
};

/// A selected finding that is not selectable does not count.
[[nodiscard]] BlockSelection blockSelection(const FindingRefs& items, const FindingIDs& selection,
                                            const FindingIDs& overrides);

}  // namespace tovra::app

namespace tovra {
template <>
struct EnumTexts<app::SelectAllState> {
    static constexpr std::array<std::string_view, 3> texts{"none", "some", "all"};
};
}  // namespace tovra
