// The finding lists, figures, selection rules and search of the pages.

#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/model/ShownFinding.hpp"

namespace tovra::app {

const std::vector<Finding>& AppModel::visibleFindings() const {
    return lists_.visible();
}

// Looks the id up in the lists and hands back a copy shaped by shownFinding; an unknown id gives
// an empty optional.
std::optional<Finding> AppModel::finding(const std::string& id) const {
    const Finding* found = lists_.find(id);
    return found == nullptr ? std::nullopt : std::optional<Finding>(shownFinding(*found));
}

const std::vector<Finding>& AppModel::findingsInSection(FindingSection section) const {
    return lists_.inSection(section);
}

const std::vector<Finding>& AppModel::findingsInGroup(RecommendationGroup group) const {
    return lists_.inGroup(group);
}

const std::vector<Finding>& AppModel::recommendations() const {
    return lists_.recommendations();
}

const std::vector<const Finding*>& AppModel::findingRefsInGroup(RecommendationGroup group) const {
    return lists_.refsInGroup(group);
}

const std::vector<const Finding*>& AppModel::recommendationRefs() const {
    return lists_.recommendationRefs();
}

// Walks the visible list, so the result keeps its order and leaves out selected ids that are not
// visible at the moment; an empty selection skips the walk.
std::vector<Finding> AppModel::selectedFindings() const {
    std::vector<Finding> selected;
    if (selection_.empty()) {
        return selected;
    }
    for (const Finding& finding : visibleFindings()) {
        if (selection_.contains(finding.id)) {
            selected.push_back(finding);
        }
    }
    return selected;
}

// Picks which of the two byte figures a finding counts with: reclaimable space or space on disk.
std::int64_t AppModel::countedBytes(const Finding& finding, bool reclaimable) const {
    return reclaimable ? reclaimableBytes(finding) : onDiskBytes(finding);
}

// This and isSelectable both read the manual overrides, so unlocking a finding's manual cleanup
// can change its figure and whether it may be selected.
std::int64_t AppModel::reclaimableBytes(const Finding& finding) const {
    return app::reclaimableBytes(finding, manualOverrides_);
}

bool AppModel::isSelectable(const Finding& finding) const {
    return app::isSelectable(finding, manualOverrides_);
}

// A finding that cannot be selected is left as it is. Erase reports whether the id was there, and
// when it removed nothing the id is added instead.
void AppModel::toggleSelection(const Finding& finding) {
    assertMainThread();
    if (!isSelectable(finding)) {
        return;
    }
    FindingIDs selection = selection_;
    if (!selection.erase(finding.id)) {
        selection.insert(finding.id);
    }
    assignSelection(std::move(selection));
}

// Unselectable findings are skipped whether selecting or deselecting; the changed set is assigned
// once, after the loop.
void AppModel::setSelection(const std::vector<Finding>& findings, bool select) {
    assertMainThread();
    FindingIDs selection = selection_;
    for (const Finding& finding : findings) {
        if (!isSelectable(finding)) {
            continue;
        }
        if (select) {
            selection.insert(finding.id);
        } else {
            selection.erase(finding.id);
        }
    }
    assignSelection(std::move(selection));
}

// Only adds: findings already selected outside the recommendations stay selected.
void AppModel::selectRecommended() {
    assertMainThread();
    FindingIDs selection = selection_;
    for (const Finding* finding : recommendationRefs()) {
        selection.insert(finding->id);
    }
    assignSelection(std::move(selection));
}

// Only findings that allow manual trashing and whose protection is verified inactive are unlocked;
// the override is stored before the finding is added to the selection.
void AppModel::unlockManualCleanup(const Finding& finding) {
    assertMainThread();
    if (!finding.manualTrashAllowed || finding.protection != ProtectionState::inactiveVerified) {
        return;
    }
    FindingIDs overrides = manualOverrides_;
    overrides.insert(finding.id);
    assignManualOverrides(std::move(overrides));
    FindingIDs selection = selection_;
    selection.insert(finding.id);
    assignSelection(std::move(selection));
}

// Matching uses the locale L10n currently reports.
bool AppModel::matchesSearch(const Finding& finding) const {
    return search_.matches(finding, searchQuery_, L10n::locale());
}

const FindingNames& AppModel::namesOf(const Finding& finding) const {
    return names_.namesOf(finding);
}

const std::vector<CategorySummary>& AppModel::categorySummaries() const {
    return lists_.summaries();
}

}  // namespace tovra::app
