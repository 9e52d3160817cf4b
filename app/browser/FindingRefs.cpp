#include "app/browser/FindingRefs.hpp"

#include <algorithm>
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
    // The ids are needed only when some finding names a container.
    const bool anyContained = std::any_of(findings.begin(), findings.end(),
                                          [](const Finding* finding) { return finding->containedIn; });
    std::unordered_set<std::string_view> ids;
    if (anyContained) {
        ids.reserve(findings.size());
        for (const Finding* finding : findings) {
            ids.insert(finding->id);
        }
    }
    std::int64_t total = 0;
    for (const Finding* finding : findings) {
        if (finding->containedIn && ids.contains(*finding->containedIn)) {
            continue;
        }
        total = saturatingAdd(total, value(*finding));
    }
    return total;
}

}  // namespace tovra::app
