/*
 * Builds pointer lists over a snapshot and sums a value over them without counting contained
 * findings twice. The free totalOf resolves containers by id on each call. ContainerLinks resolves
 * them once per snapshot into positions and answers later totals by position. It falls back to the
 * free totalOf when a list holds a pointer that is not into its snapshot.
 */
#include "app/browser/FindingRefs.hpp"

#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "TovraCore/model/Saturating.hpp"

namespace tovra::app {

// The pointers stay valid only while findings is neither resized nor destroyed.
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
    // Example: the list holds A, B contained in A, and C contained in an id not in the list. named
    // holds both ids but present holds only A's, so B is skipped and the total is A plus C.
    std::int64_t total = 0;
    for (const Finding* finding : findings) {
        if (finding->containedIn && present.contains(*finding->containedIn)) {
            continue;
        }
        total = saturatingAdd(total, value(*finding));
    }
    return total;
}

// When several findings share an id, the container maps to the last of them. A named container
// missing from the snapshot keeps null, so what it contains counts as uncontained.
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
    containerOf_.assign(snapshot_->size(), std::nullopt);
    for (std::size_t at = 0; at < snapshot_->size(); ++at) {
        const Finding& finding = (*snapshot_)[at];
        // at cannot throw here, since each named id was inserted above.
        if (const Finding* container = finding.containedIn ? byID.at(*finding.containedIn) : nullptr) {
            containerOf_[at] = static_cast<std::size_t>(container - snapshot_->data());
        }
    }
}

// A pointer inside the snapshot's array gives its index; any other pointer, null included, gives
// nullopt.
std::optional<std::size_t> ContainerLinks::positionOf(const Finding* finding) const {
    // std::less orders pointers into different arrays too.
    const std::less<const Finding*> before;
    if (!snapshot_ || before(finding, snapshot_->data()) ||
        !before(finding, snapshot_->data() + snapshot_->size())) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(finding - snapshot_->data());
}

std::int64_t ContainerLinks::totalOf(const FindingRefs& findings,
                                     const std::function<std::int64_t(const Finding&)>& value) const {
    std::vector<std::size_t> positions;
    positions.reserve(findings.size());
    for (const Finding* finding : findings) {
        const auto position = positionOf(finding);
        if (!position) {
            // Not of this snapshot: resolved by id.
            return app::totalOf(findings, value);
        }
        positions.push_back(*position);
    }
    // Example: for a snapshot of A, B in A, and C, the list B, C marks positions 1 and 2. B's
    // container at 0 is unmarked, so both count. inList stays empty when no finding has a
    // container, and the check below is skipped.
    std::vector<bool> inList;
    if (!containerOf_.empty()) {
        inList.assign(containerOf_.size(), false);
        for (const std::size_t position : positions) {
            inList[position] = true;
        }
    }
    std::int64_t total = 0;
    for (std::size_t at = 0; at < findings.size(); ++at) {
        if (!inList.empty()) {
            if (const auto container = containerOf_[positions[at]]; container && inList[*container]) {
                continue;
            }
        }
        total = saturatingAdd(total, value(*findings[at]));
    }
    return total;
}

}  // namespace tovra::app
