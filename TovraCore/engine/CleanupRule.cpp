/*
 * Checks one cleanup rule on its own and turns rules and their process guards to and from JSON
 * objects. validationError runs its tests in a fixed order and returns the first failure, using
 * isUnsafeRoot on every root except the "{selectedRoots}" placeholder. Each encode writes the same
 * keys that its decode reads.
 */
#include "TovraCore/engine/CleanupRule.hpp"

#include "TovraCore/model/Json.hpp"

namespace tovra {
namespace {

/// A trusted root that would open the whole disk or the whole home folder to a rule, or that is no
/// plain folder. "{selectedRoots}" is a placeholder, not a root, and is never tested here.
bool isUnsafeRoot(const std::string& root) {
    // Leading slashes are skipped, so an all-slash root gives npos and is refused; so does an
    // empty string.
    const auto first = root.find_first_not_of('/');
    if (first == std::string::npos) {
        return true;  // "/" or only slashes
    }
    const auto last = root.find_last_not_of('/');
    // Inner is the root without its outer slashes: "/~/" gives first 1, last 1 and inner "~", and
    // is refused just like "~".
    const std::string_view inner = std::string_view(root).substr(first, last - first + 1);
    // The ".." and "*" tests look at the whole text, so a folder name such as "a..b" is refused
    // too.
    return inner == "~" || root.find("..") != std::string::npos || root.find('*') != std::string::npos;
}

}  // namespace

std::optional<RuleValidationError> CleanupRule::validationError() const {
    using Kind = RuleValidationError::Kind;
    // Paths are needed by moveToTrash, and by analyzeOnly only when allowsManualTrash is true; an
    // absent allowManualTrash counts as false, so such an analyzeOnly rule may have no roots and
    // no leaf names.
    const bool needsPaths = operation == OperationKind::moveToTrash ||
                            (operation == OperationKind::analyzeOnly && allowsManualTrash());
    // Either list being empty gives emptyTrustedRoots, even when only allowedLeafNames is empty;
    // this test runs first, so it wins over every later one.
    if (needsPaths && (trustedRoots.empty() || allowedLeafNames.empty())) {
        return RuleValidationError::make(Kind::emptyTrustedRoots, id);
    }
    // Each Docker operation requires its own category; other operations pass this test with any
    // category.
    if ((operation == OperationKind::dockerBuildCachePrune &&
         category != FindingCategory::dockerBuildCache) ||
        (operation == OperationKind::dockerImageRemove && category != FindingCategory::dockerImage)) {
        return RuleValidationError::make(Kind::operationCategoryMismatch, id);
    }
    // Roots are tested in their order, and the first refused one is carried in the error.
    for (const auto& root : trustedRoots) {
        if (root != "{selectedRoots}" && isUnsafeRoot(root)) {
            return RuleValidationError::unsafe(id, root);
        }
    }
    // Only a regenerable data class may be recommended.
    if (recommendable && dataClass != DataClass::regenerable) {
        return RuleValidationError::make(Kind::recommendableNotRegenerable, id);
    }
    return std::nullopt;
}

}  // namespace tovra

namespace tovra::json {

Json Codec<ProcessGuard>::encode(const ProcessGuard& g) {
    return ObjectWriter{}
        .put("match", g.match)
        .put("value", g.value)
        .put("scope", g.scope)
        .put("effect", g.effect)
        .put("argumentContains", g.argumentContains)
        .release();
}

ProcessGuard Codec<ProcessGuard>::decode(const Json& j) {
    const ObjectReader r{j};
    return ProcessGuard{r.required<ProcessGuard::Match>("match"), r.required<std::string>("value"),
                        r.required<ProcessGuard::Scope>("scope"), r.required<ProcessGuard::Effect>("effect"),
                        r.optional<std::string>("argumentContains")};
}

Json Codec<CleanupRule>::encode(const CleanupRule& rule) {
    return ObjectWriter{}
        .put("id", rule.id)
        .put("version", rule.version)
        .put("adapterID", rule.adapterID)
        .put("category", rule.category)
        .put("dataClass", rule.dataClass)
        .put("operation", rule.operation)
        .put("trustedRoots", rule.trustedRoots)
        .put("allowedLeafNames", rule.allowedLeafNames)
        .put("maxDepthBelowRoot", rule.maxDepthBelowRoot)
        .put("guards", rule.guards)
        .put("titleKey", rule.titleKey)
        .put("consequenceKey", rule.consequenceKey)
        .put("reuseKey", rule.reuseKey)
        .put("recommendable", rule.recommendable)
        .put("allowManualTrash", rule.allowManualTrash)
        .release();
}

// Only maxDepthBelowRoot and allowManualTrash are read with optional; every other key is read with
// required.
CleanupRule Codec<CleanupRule>::decode(const Json& j) {
    const ObjectReader r{j};
    CleanupRule rule;
    rule.id = r.required<std::string>("id");
    rule.version = r.required<std::int64_t>("version");
    rule.adapterID = r.required<std::string>("adapterID");
    rule.category = r.required<FindingCategory>("category");
    rule.dataClass = r.required<DataClass>("dataClass");
    rule.operation = r.required<OperationKind>("operation");
    rule.trustedRoots = r.required<std::vector<std::string>>("trustedRoots");
    rule.allowedLeafNames = r.required<std::vector<std::string>>("allowedLeafNames");
    rule.maxDepthBelowRoot = r.optional<std::int64_t>("maxDepthBelowRoot");
    rule.guards = r.required<std::vector<ProcessGuard>>("guards");
    rule.titleKey = r.required<std::string>("titleKey");
    rule.consequenceKey = r.required<std::string>("consequenceKey");
    rule.reuseKey = r.required<std::string>("reuseKey");
    rule.recommendable = r.required<bool>("recommendable");
    // An absent key leaves allowManualTrash empty rather than false, so the decoded rule keeps
    // absent and false apart; allowsManualTrash treats both alike.
    rule.allowManualTrash = r.optional<bool>("allowManualTrash");
    return rule;
}

}  // namespace tovra::json
