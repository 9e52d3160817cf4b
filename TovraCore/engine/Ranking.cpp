/*
 * Decides the order and grouping of findings. group maps protection, operation and data class to a
 * recommendation group. areInIncreasingOrder compares by group, then by active project, evidence
 * strength, size, modification date and id, and sort applies it stably. isRecommended, reasons and
 * totalBytes build on the same helpers. Totals skip findings whose container is in the same list,
 * so nested bytes count once.
 */
#include "TovraCore/engine/Ranking.hpp"

#include <algorithm>
#include <unordered_set>

#include "TovraCore/engine/Localizer.hpp"
#include "TovraCore/engine/MediumDateFormatter.hpp"
#include "TovraCore/model/Saturating.hpp"

namespace tovra {

std::optional<RecommendationGroup> recommendationGroupFromRawValue(std::int64_t raw) {
    // Only raw values 0 through 4 are accepted.
    if (raw < 0 || raw > 4) {
        return std::nullopt;
    }
    return static_cast<RecommendationGroup>(raw);
}

namespace Ranking {
namespace {

bool inActiveProject(const Finding& finding, const ActiveProjects& activeProjects) {
    // A finding without an owner path is never in an active project.
    return finding.ownerPath && activeProjects.count(*finding.ownerPath) > 0;
}

bool hasStrongEvidence(const Finding& finding) {
    // 2 evidence entries against 1 uncertainty is strong; 1 against 1 is not.
    return finding.evidence.size() > finding.uncertainty.size();
}

}  // namespace

RecommendationGroup group(const Finding& finding) {
    // Any protection state other than inactiveVerified outranks operation and data class.
    if (finding.protection != ProtectionState::inactiveVerified) {
        return RecommendationGroup::protected_;
    }
    if (finding.operation == OperationKind::analyzeOnly) {
        return RecommendationGroup::analysisOnly;
    }
    switch (finding.dataClass) {
        case DataClass::regenerable: return RecommendationGroup::regenerable;
        case DataClass::redownloadRequired: return RecommendationGroup::reinstall;
        case DataClass::userData: return RecommendationGroup::manualReview;
        case DataClass::unknown: return RecommendationGroup::analysisOnly;
    }
    // Reached only for a data class value outside the listed cases.
    return RecommendationGroup::analysisOnly;
}

std::int64_t rankingSize(const Finding& finding) {
    const auto& size = finding.size;
    // The first present of reclaimable, allocated and logical bytes, else 0.
    return size.estimatedReclaimableBytes.value_or(
        size.allocatedBytes.value_or(size.logicalBytes.value_or(0)));
}

bool areInIncreasingOrder(const Finding& a, const Finding& b, const ActiveProjects& activeProjects) {
    const auto groupA = group(a);
    const auto groupB = group(b);
    if (groupA != groupB) {
        // The lower group value sorts first.
        return groupA < groupB;
    }
    const bool activeA = inActiveProject(a, activeProjects);
    const bool activeB = inActiveProject(b, activeProjects);
    if (activeA != activeB) {
        // Findings outside active projects come first.
        return !activeA;
    }
    const bool strongA = hasStrongEvidence(a);
    const bool strongB = hasStrongEvidence(b);
    if (strongA != strongB) {
        return strongA;
    }
    const auto sizeA = rankingSize(a);
    const auto sizeB = rankingSize(b);
    if (sizeA != sizeB) {
        // Larger sizes come first.
        return sizeA > sizeB;
    }
    // A missing modification date counts as the distant future.
    if (a.lastModified != b.lastModified) {
        if (!a.lastModified || !b.lastModified) {
            // A present date sorts before a missing one.
            return a.lastModified.has_value();
        }
        return *a.lastModified < *b.lastModified;
    }
    // The id as the last tie-break makes the order total, so equal keys never depend on input
    // order.
    return a.id < b.id;
}

bool isRecommended(const Finding& finding, const RuleBook& rules, const ActiveProjects& activeProjects) {
    // Only regenerable, cleanable findings measured in full can be recommended.
    if (group(finding) != RecommendationGroup::regenerable || !finding.isCleanable() ||
        finding.size.confidence != MeasurementConfidence::measured) {
        return false;
    }
    const CleanupRule* rule = rules.rule(finding.ruleID);
    // The rule must exist, be recommendable and match the version the finding was made with.
    if (rule == nullptr || !rule->recommendable || rule->version != finding.ruleVersion) {
        return false;
    }
    return finding.uncertainty.empty() && !inActiveProject(finding, activeProjects);
}

std::vector<LocalizedText> reasons(const Finding& finding, const ActiveProjects& activeProjects) {
    std::vector<LocalizedText> texts;
    texts.push_back({"reason.class." + std::string(storedText(finding.dataClass)), {}});
    texts.push_back({"reason.protection." + std::string(storedText(finding.protection)), {}});
    texts.insert(texts.end(), finding.evidence.begin(), finding.evidence.end());
    if (finding.lastModified) {
        // The date follows the localizer's language; with none set, the empty identifier gives the
        // user's locale.
        const auto language = Localizer::shared().language();
        texts.push_back(
            {"reason.lastModified", {mediumDateText(*finding.lastModified, language.value_or(""))}});
    }
    if (inActiveProject(finding, activeProjects)) {
        texts.push_back({"reason.activeProject", {}});
    }
    // The note on age is always the last reason.
    texts.push_back({"reason.ageIsWeak", {}});
    return texts;
}

void sort(std::vector<Finding>& findings, const ActiveProjects& activeProjects) {
    std::stable_sort(findings.begin(), findings.end(), [&](const Finding& a, const Finding& b) {
        return areInIncreasingOrder(a, b, activeProjects);
    });
}

std::vector<Finding> sorted(std::vector<Finding> findings, const ActiveProjects& activeProjects) {
    sort(findings, activeProjects);
    return findings;
}

}  // namespace Ranking

namespace {

const Finding& findingOf(const Finding& finding) {
    return finding;
}
const Finding& findingOf(const Finding* finding) {
    return *finding;
}

template <class Findings>
std::int64_t totalOf(const Findings& findings,
                     const std::function<std::optional<std::int64_t>(const Finding&)>& value) {
    // The views point into the findings' ids, which outlive the set during this call.
    std::unordered_set<std::string_view> ids;
    ids.reserve(findings.size());
    for (const auto& entry : findings) {
        ids.insert(findingOf(entry).id);
    }
    std::int64_t total = 0;
    for (const auto& entry : findings) {
        const Finding& finding = findingOf(entry);
        // If A (10 bytes) contains B (4 bytes), both given total 10; B given alone totals 4.
        if (finding.containedIn && ids.count(*finding.containedIn) > 0) {
            continue;
        }
        // Saturating addition caps the sum instead of overflowing.
        total = saturatingAdd(total, value(finding).value_or(0));
    }
    return total;
}

}  // namespace

std::int64_t totalBytes(const std::vector<Finding>& findings,
                        const std::function<std::optional<std::int64_t>(const Finding&)>& value) {
    return totalOf(findings, value);
}

std::int64_t totalBytes(const std::vector<const Finding*>& findings,
                        const std::function<std::optional<std::int64_t>(const Finding&)>& value) {
    return totalOf(findings, value);
}

}  // namespace tovra
