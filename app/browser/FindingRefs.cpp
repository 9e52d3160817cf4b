#include "app/browser/FindingRefs.hpp"

#include <string_view>
#include <unordered_set>

#include "TovraCore/model/Saturating.hpp"

namespace tovra::app {

FindingRefs refsOf(const std::vector<Finding>& findings) {
    FindingRefs refs;
    refs.reserve(findings.size());
    for (const Finding& finding : findings) {
        refs.push_back(&finding);
    }
    return refs;
}

std::int64_t totalOf(const FindingRefs& findings, const std::function<std::int64_t(const Finding&)>& value) {
    // Few findings name a container, so only the ids they name are kept, and each finding's id is looked
    // up among them: a search refreshes many totals, and a set of every id would cost one allocation per
    // finding each time.
    std::unordered_set<std::string_view> named;
    for (const Finding* finding : findings) {
        if (finding->containedIn) {
            named.insert(*finding->containedIn);
        }
    }
    std::unordered_set<std::string_view> present;
    if (!named.empty()) {
        for (const Finding* finding : findings) {
            if (named.contains(finding->id)) {
                present.insert(finding->id);
            }
        }
    }
    std::int64_t total = 0;
    for (const Finding* finding : findings) {
        if (finding->containedIn && present.contains(*finding->containedIn)) {
            continue;
        }
        total = saturatingAdd(total, value(*finding));
    }
    return total;
}

ContainerLinks::ContainerLinks(const FindingSnapshot& snapshot) : snapshot_(snapshot) {
    if (!snapshot_) {
        return;
    }
    std::unordered_map<std::string_view, const Finding*> byID;
    for (const Finding& finding : *snapshot_) {
        if (finding.containedIn) {
            byID.emplace(*finding.containedIn, nullptr);
        }
    }
    if (byID.empty()) {
        return;
    }
    for (const Finding& finding : *snapshot_) {
        if (const auto found = byID.find(finding.id); found != byID.end()) {
            found->second = &finding;
        }
    }
    for (const Finding& finding : *snapshot_) {
        if (finding.containedIn) {
            if (const Finding* container = byID.at(*finding.containedIn)) {
                containerOf_.emplace(&finding, container);
            }
        }
    }
}

std::int64_t ContainerLinks::totalOf(const FindingRefs& findings,
                                     const std::function<std::int64_t(const Finding&)>& value) const {
    std::unordered_set<const Finding*> containers;
    if (!containerOf_.empty()) {
        for (const Finding* finding : findings) {
            if (const auto found = containerOf_.find(finding); found != containerOf_.end()) {
                containers.insert(found->second);
            }
        }
    }
    std::unordered_set<const Finding*> present;
    if (!containers.empty()) {
        for (const Finding* finding : findings) {
            if (containers.contains(finding)) {
                present.insert(finding);
            }
        }
    }
    std::int64_t total = 0;
    for (const Finding* finding : findings) {
        if (!present.empty()) {
            const auto found = containerOf_.find(finding);
            if (found != containerOf_.end() && present.contains(found->second)) {
                continue;
            }
        }
        total = saturatingAdd(total, value(*finding));
    }
    return total;
}

}  // namespace tovra::app
