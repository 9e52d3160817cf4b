/*
 * Decides whether a user's protection entry covers a finding, and marks covered findings. A target
 * entry matches a target's protection key or the finding id, a project entry matches the owner
 * path or a primary path at or below the folder, and a category entry matches the category's
 * stored text. Entries also get an id text and a JSON form.
 */
#include "TovraCore/model/ProtectedEntry.hpp"

#include <algorithm>

#include "TovraCore/model/Json.hpp"

namespace tovra {

bool isSameOrInside(std::string_view path, std::string_view folder) {
    if (path == folder) {
        return true;
    }
    // The slash check keeps folder "/a/b" from covering "/a/bc". A folder given as "/a/b/" fails
    // for "/a/b/c", because the character after the prefix is 'c', not '/'.
    return path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
           path[folder.size()] == '/';
}

bool applyProtections(Finding& finding, const std::vector<ProtectedEntry>& entries) {
    const bool covered = std::any_of(entries.begin(), entries.end(),
                                     [&](const ProtectedEntry& entry) { return entry.covers(finding); });
    // One covering entry is enough; an uncovered finding keeps its protection and reason
    // unchanged.
    if (covered) {
        finding.protection = ProtectionState::userProtected;
        finding.protectionReason = LocalizedText{"protection.user", {}};
    }
    return covered;
}

std::string ProtectedEntry::id() const {
    return std::string(storedText(kind)) + ":" + value;
}

bool ProtectedEntry::matches(const Target& target) const {
    return target.protectionKey() == value;
}

bool ProtectedEntry::covers(const Finding& finding) const {
    switch (kind) {
        case Kind::target:
            return std::any_of(finding.targets.begin(), finding.targets.end(),
                               [this](const Target& target) { return matches(target); }) ||
                   finding.id == value;
        case Kind::project: {
            if (finding.ownerPath && *finding.ownerPath == value) {
                return true;
            }
            const auto primary = finding.primaryPath();
            return primary && isSameOrInside(*primary, value);
        }
        case Kind::category: return storedText(finding.category) == value;
    }
    return false;
}

namespace json {

Json Codec<ProtectedEntry>::encode(const ProtectedEntry& value) {
    return ObjectWriter{}
        .put("kind", value.kind)
        .put("value", value.value)
        .put("addedAt", value.addedAt)
        .release();
}

ProtectedEntry Codec<ProtectedEntry>::decode(const Json& j) {
    const ObjectReader r{j};
    return ProtectedEntry{r.required<ProtectedEntry::Kind>("kind"), r.required<std::string>("value"),
                          r.required<Date>("addedAt")};
}

}  // namespace json
}  // namespace tovra
