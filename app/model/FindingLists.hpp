#pragma once

// The lists the pages show, derived from one session's findings under one set of active projects and
// one rule book: the visible findings in ranking order and the sub-lists of it. Each list is made on
// first use and kept; the owner starts afresh (`reset`) whenever one of those three inputs changes, so
// a list always reads as if it had just been computed. The ranking orders references to the session's
// findings. The lists of findings hold each finding as the views take it (`shownFinding`): its texts are
// cut once, when the visible list is made, and a sub-list copies those, so that no list copies a
// stored text whole however long it is. The category summaries and the references to the findings of a
// group or of the recommendations copy none: the first page (the summary), which only counts and sums,
// copies no finding at all.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "TovraCore/engine/Ranking.hpp"
#include "TovraCore/engine/RuleBook.hpp"
#include "TovraCore/model/Finding.hpp"
#include "app/model/CategorySummary.hpp"

namespace tovra::app {

class FindingLists {
public:
    /// Lists of no findings.
    FindingLists() = default;

    /// Forgets every list and derives them from now on from `findings` (in stored order), which must
    /// stay alive and unchanged until the next `reset`. Null means no session: every list is empty.
    void reset(const std::vector<Finding>* findings, ActiveProjects activeProjects, const RuleBook* rules);

    /// Every finding as shown, nothing filtered out, in ranking order with the active projects.
    [[nodiscard]] const std::vector<Finding>& visible();
    [[nodiscard]] const std::vector<Finding>& inSection(FindingSection section);
    [[nodiscard]] const std::vector<Finding>& inGroup(RecommendationGroup group);
    /// The visible findings that the ranking recommends.
    [[nodiscard]] const std::vector<Finding>& recommendations();
    /// `inGroup` and `recommendations` by reference into the session (the findings whole), in the same
    /// order; valid until the next `reset`.
    [[nodiscard]] const std::vector<const Finding*>& refsInGroup(RecommendationGroup group);
    [[nodiscard]] const std::vector<const Finding*>& recommendationRefs();
    [[nodiscard]] const std::vector<CategorySummary>& summaries();
    /// The first finding in stored order with exactly this id; null when there is none.
    [[nodiscard]] const Finding* find(std::string_view id);

private:
    /// The findings in ranking order, by reference into the session.
    [[nodiscard]] const std::vector<const Finding*>& ranked();
    /// The ranked findings that `keep` keeps, by reference.
    template <class Keep>
    [[nodiscard]] std::vector<const Finding*> rankedWhere(Keep keep);
    /// The visible (shown) findings of `refs`, findings of the session, copied in order.
    [[nodiscard]] std::vector<Finding> shownCopies(const std::vector<const Finding*>& refs);

    const std::vector<Finding>* findings_ = nullptr;
    ActiveProjects activeProjects_;
    const RuleBook* rules_ = nullptr;

    std::optional<std::vector<const Finding*>> ranked_;
    /// The place in ranking order of each finding of the session, by its place in stored order.
    std::vector<std::size_t> rankOf_;
    std::optional<std::vector<Finding>> visible_;
    std::array<std::optional<std::vector<Finding>>, 3> sections_;
    std::array<std::optional<std::vector<Finding>>, kAllRecommendationGroups.size()> groups_;
    std::array<std::optional<std::vector<const Finding*>>, kAllRecommendationGroups.size()> groupRefs_;
    std::optional<std::vector<Finding>> recommendations_;
    std::optional<std::vector<const Finding*>> recommendationRefs_;
    std::optional<std::vector<CategorySummary>> summaries_;
    std::optional<std::unordered_map<std::string_view, const Finding*>> byID_;
};

}  // namespace tovra::app
