/*
 * Builds the protection entry for one finding and applies a list of entries to a whole session,
 * with `applyProtections` deciding and marking each finding.
 */
#include "app/model/Protection.hpp"

namespace tovra::app {

ProtectedEntry protectedEntryFor(const Finding& finding, ProtectedEntry::Kind kind, Date now) {
    std::string value;
    switch (kind) {
        case ProtectedEntry::Kind::target:
            value = finding.targets.empty() ? finding.id : finding.targets.front().protectionKey();
            break;
        case ProtectedEntry::Kind::project:
            // Owner path first, then primary path, then the id, so a finding without paths still
            // gets a value.
            value = finding.ownerPath.value_or(finding.primaryPath().value_or(finding.id));
            break;
        case ProtectedEntry::Kind::category: value = std::string(storedText(finding.category)); break;
    }
    return ProtectedEntry{kind, std::move(value), now};
}

std::vector<std::string> markProtectedFindings(ScanSession& session,
                                               const std::vector<ProtectedEntry>& entries) {
    std::vector<std::string> marked;
    for (Finding& finding : session.findings) {
        // A finding counts as marked when applyProtections returns true; the ids keep session
        // order.
        if (applyProtections(finding, entries)) {
            marked.push_back(finding.id);
        }
    }
    return marked;
}

}  // namespace tovra::app
