/*
 * Decides which findings can be selected and what each would free. It also carries the selection
 * and the manual overrides over to a new list of findings. Both carry-over functions first index
 * the new findings by id. Overrides should be reduced before the selection, since selectability
 * depends on them.
 */
#include "app/model/SelectionRules.hpp"

#include <string_view>
#include <unordered_map>

namespace tovra::app {
namespace {

/// The first finding of each id.
std::unordered_map<std::string_view, const Finding*> byID(const std::vector<Finding>& findings) {
    // The keys view the findings' own ids, so the index is only valid while `findings` lives
    // unchanged. `emplace` keeps the first finding of an id and ignores later duplicates.
    std::unordered_map<std::string_view, const Finding*> index;
    index.reserve(findings.size());
    for (const Finding& finding : findings) {
        index.emplace(finding.id, &finding);
    }
    return index;
}

}  // namespace

std::int64_t reclaimableBytes(const Finding& finding, const FindingIDs& overrides) {
    // An estimate is used whenever one is present, even when it is 0. Only a missing estimate
    // falls back to the on-disk figure, and only for an overridden finding.
    if (finding.size.estimatedReclaimableBytes) {
        return *finding.size.estimatedReclaimableBytes;
    }
    return overrides.contains(finding.id) ? onDiskBytes(finding) : 0;
}

bool isSelectable(const Finding& finding, const FindingIDs& overrides) {
    return finding.isCleanable() || (overrides.contains(finding.id) && finding.manualTrashAllowed &&
                                     finding.protection == ProtectionState::inactiveVerified);
}

FindingIDs reducedOverrides(const std::vector<Finding>& findings, const FindingIDs& overrides) {
    const auto index = byID(findings);
    FindingIDs kept;
    for (const std::string& id : overrides) {
        const auto it = index.find(id);
        // An id that no finding in the new list holds is dropped, as is one whose finding no
        // longer allows manual trashing.
        if (it != index.end() && it->second->manualTrashAllowed) {
            kept.insert(id);
        }
    }
    return kept;
}

FindingIDs reducedSelection(const std::vector<Finding>& findings, const FindingIDs& selection,
                            const FindingIDs& overrides) {
    const auto index = byID(findings);
    FindingIDs kept;
    for (const std::string& id : selection) {
        const auto it = index.find(id);
        if (it != index.end() && isSelectable(*it->second, overrides)) {
            kept.insert(id);
        }
    }
    return kept;
}

}  // namespace tovra::app
