#include "TovraCore/engine/CleanupRule.hpp"

#include "TovraCore/model/Json.hpp"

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
    rule.allowManualTrash = r.optional<bool>("allowManualTrash");
    return rule;
}

}  // namespace tovra::json
