/*
 * Turns a scan's raw findings into the final list in four steps. Findings that share an id are
 * merged into the first one. The user's protected entries are applied to each merged finding.
 * Every finding whose first target path lies under another finding's first path is marked as
 * contained in the outermost such finding. The result is stably sorted in ranking order with no
 * active projects. Merging runs before nesting so each id stands for one finding when containers
 * are chosen.
 */
#include "TovraCore/engine/Finalizer.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "TovraCore/engine/Ranking.hpp"

namespace tovra::Finalizer {
namespace {

/// One finding per id, in order of first appearance (which keeps the choice of container stable).
std::vector<Finding> mergeEqualIds(std::vector<Finding> findings) {
    std::vector<Finding> merged;
    merged.reserve(findings.size());
    std::unordered_map<std::string, std::size_t> indexById;
    for (auto& finding : findings) {
        // try_emplace stores the index the finding would take in `merged`; when the id was already
        // seen, `it` points at the index of the kept finding and this one is folded into it
        // instead.
        const auto [it, inserted] = indexById.try_emplace(finding.id, merged.size());
        if (inserted) {
            merged.push_back(std::move(finding));
            continue;
        }
        Finding& kept = merged[it->second];
        // Folding keeps the stricter data class and the protection of higher precedence together
        // with its reason, and two findings with different operations become analyzeOnly.
        kept.dataClass = stricter(kept.dataClass, finding.dataClass);
        if (precedence(finding.protection) > precedence(kept.protection)) {
            kept.protection = finding.protection;
            kept.protectionReason = finding.protectionReason;
        }
        if (kept.operation != finding.operation) {
            kept.operation = OperationKind::analyzeOnly;
        }
    }
    return merged;
}

}  // namespace

std::vector<Finding> nest(std::vector<Finding> findings) {
    struct Container {
        std::string_view path;
        std::string_view id;
    };
    std::vector<Container> containers;
    for (const auto& finding : findings) {
        if (!finding.targets.empty() && finding.targets.front().path) {
            containers.push_back({*finding.targets.front().path, finding.id});
        }
    }
    // Shortest paths come first, so the first container that matches below is the outermost one;
    // the stable sort keeps input order among equal lengths.
    std::stable_sort(containers.begin(), containers.end(),
                     [](const Container& a, const Container& b) { return a.path.size() < b.path.size(); });

    std::vector<std::optional<std::string>> found(findings.size());
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const Finding& finding = findings[i];
        // Findings that already name a container, or that have no first path, are left as they
        // are.
        if (finding.containedIn || finding.targets.empty() || !finding.targets.front().path) {
            continue;
        }
        const std::string_view path = *finding.targets.front().path;
        for (const auto& container : containers) {
            // After merging, an equal id can only be the finding itself, which must not contain
            // itself.
            if (container.id == finding.id) {
                continue;
            }
            // The length test and the '/' after the prefix mean "/a/b" lies under "/a" while "/ab"
            // and "/a" itself do not.
            if (path.size() > container.path.size() &&
                path.substr(0, container.path.size()) == container.path &&
                path[container.path.size()] == '/') {
                found[i] = std::string(container.id);
                break;
            }
        }
    }
    // Applied afterwards: the views into `findings` must stay valid while searching.
    for (std::size_t i = 0; i < findings.size(); ++i) {
        if (found[i]) {
            findings[i].containedIn = std::move(found[i]);
        }
    }
    return findings;
}

std::vector<Finding> finalize(std::vector<Finding> findings,
                              const std::vector<ProtectedEntry>& protectedEntries) {
    auto merged = mergeEqualIds(std::move(findings));
    for (auto& finding : merged) {
        applyProtections(finding, protectedEntries);
    }
    auto nested = nest(std::move(merged));
    Ranking::sort(nested, {});
    return nested;
}

}  // namespace tovra::Finalizer
