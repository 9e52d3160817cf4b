/*
 * Builds and keeps every list the pages read from one session's findings. `ranked` sorts pointers
 * into the session and records each finding's rank. `visible` makes one shown copy per ranked
 * finding. The section, group and recommendation lists filter the ranking and copy their findings
 * from the visible list by rank, so texts are cut only once. `reset` clears every kept list along
 * with the inputs, and the session vector must outlive every reference handed out.
 */
#include "app/model/FindingLists.hpp"

#include <algorithm>
#include <utility>

#include "app/model/ShownFinding.hpp"

namespace tovra::app {

void FindingLists::reset(const std::vector<Finding>* findings, ActiveProjects activeProjects,
                         const RuleBook* rules) {
    *this = FindingLists{};
    findings_ = findings;
    activeProjects_ = std::move(activeProjects);
    rules_ = rules;
}

const std::vector<const Finding*>& FindingLists::ranked() {
    if (!ranked_) {
        // Emplaced before the null check, so without a session the ranking is kept as an empty
        // list and is not rebuilt on each call.
        ranked_.emplace();
        if (findings_ != nullptr) {
            // Ranked by reference: the same stable order as sorting the findings themselves, without
            // moving whole findings about.
            ranked_->reserve(findings_->size());
            for (const Finding& finding : *findings_) {
                ranked_->push_back(&finding);
            }
            // A stable sort keeps the stored order among findings that the ranking treats as
            // equal.
            std::stable_sort(ranked_->begin(), ranked_->end(), [this](const Finding* a, const Finding* b) {
                return Ranking::areInIncreasingOrder(*a, *b, activeProjects_);
            });
            rankOf_.resize(findings_->size());
            for (std::size_t rank = 0; rank < ranked_->size(); ++rank) {
                // The pointer minus data() gives the stored index: stored A, B, C ranked C, A, B
                // yields rankOf_ = {1, 2, 0}.
                rankOf_[static_cast<std::size_t>((*ranked_)[rank] - findings_->data())] = rank;
            }
        }
    }
    return *ranked_;
}

template <class Keep>
std::vector<const Finding*> FindingLists::rankedWhere(Keep keep) {
    std::vector<const Finding*> kept;
    for (const Finding* finding : ranked()) {
        if (keep(*finding)) {
            kept.push_back(finding);
        }
    }
    return kept;
}

const std::vector<Finding>& FindingLists::visible() {
    if (!visible_) {
        visible_.emplace();
        visible_->reserve(ranked().size());
        for (const Finding* finding : ranked()) {
            visible_->push_back(shownFinding(*finding));
        }
    }
    return *visible_;
}

std::vector<Finding> FindingLists::shownCopies(const std::vector<const Finding*>& refs) {
    const std::vector<Finding>& shown = visible();
    std::vector<Finding> copied;
    copied.reserve(refs.size());
    for (const Finding* finding : refs) {
        // visible() has already run ranked(), so rankOf_ is filled, and a finding's rank is its
        // index in the visible list; empty refs, as without a session, never read findings_.
        copied.push_back(shown[rankOf_[static_cast<std::size_t>(finding - findings_->data())]]);
    }
    return copied;
}

const std::vector<Finding>& FindingLists::inSection(FindingSection section) {
    // Each section keeps its own slot, indexed by the enumeration's value.
    auto& list = sections_[static_cast<std::size_t>(section)];
    if (!list) {
        list = shownCopies(
            rankedWhere([section](const Finding& f) { return tovra::section(f.category) == section; }));
    }
    return *list;
}

const std::vector<const Finding*>& FindingLists::refsInGroup(RecommendationGroup group) {
    auto& refs = groupRefs_[static_cast<std::size_t>(group)];
    if (!refs) {
        refs = rankedWhere([group](const Finding& f) { return Ranking::group(f) == group; });
    }
    return *refs;
}

const std::vector<Finding>& FindingLists::inGroup(RecommendationGroup group) {
    auto& list = groups_[static_cast<std::size_t>(group)];
    if (!list) {
        // Built from the kept references, so the group filter runs once for both inGroup and
        // refsInGroup.
        list = shownCopies(refsInGroup(group));
    }
    return *list;
}

const std::vector<const Finding*>& FindingLists::recommendationRefs() {
    if (!recommendationRefs_) {
        // Without a rule book, findings are judged against a default-constructed one; the lambda
        // holds the rules by reference only for the duration of the rankedWhere call.
        static const RuleBook kNoRules;
        const RuleBook& rules = rules_ == nullptr ? kNoRules : *rules_;
        recommendationRefs_ = rankedWhere(
            [this, &rules](const Finding& f) { return Ranking::isRecommended(f, rules, activeProjects_); });
    }
    return *recommendationRefs_;
}

const std::vector<Finding>& FindingLists::recommendations() {
    if (!recommendations_) {
        recommendations_ = shownCopies(recommendationRefs());
    }
    return *recommendations_;
}

const std::vector<CategorySummary>& FindingLists::summaries() {
    if (!summaries_) {
        // Summaries read the ranked references and copy no finding.
        summaries_ = categorySummaries(ranked());
    }
    return *summaries_;
}

const Finding* FindingLists::find(std::string_view id) {
    if (findings_ == nullptr) {
        return nullptr;
    }
    if (!byID_) {
        byID_.emplace();
        byID_->reserve(findings_->size());
        for (const Finding& finding : *findings_) {
            // emplace keeps the first entry for a repeated id, so the first finding in stored
            // order wins; the keys view the session's own id strings.
            byID_->emplace(finding.id, &finding);
        }
    }
    const auto found = byID_->find(id);
    return found == byID_->end() ? nullptr : found->second;
}

}  // namespace tovra::app
