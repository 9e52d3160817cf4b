#include "TovraCore/adapters/PackageCacheAdapter.hpp"

#include "TovraCore/platform/FS.hpp"

namespace tovra {

AdapterOutput PackageCacheAdapter::scan(const ScanContext& context) const {
    // Every cache folder first, so that they are measured side by side; then their findings, in table
    // order.
    std::vector<PathCandidate> candidates;
    for (const auto& location : locations) {
        const auto path = context.location(location.relativePath);
        if (!path || !FS::isDirectory(*path)) {
            continue;
        }
        if (context.stop.stop_requested()) {
            break;
        }
        const std::string name(location.displayName);
        candidates.push_back({.ruleID = "packages.cache",
                              .path = *path,
                              .owner = name,
                              .titleArgs = {name},
                              .evidence = {LocalizedText{std::string(location.hintKey), {}}}});
    }
    AdapterOutput output;
    output.appendAll(context.pathFindings(std::move(candidates)));
    return output;
}

}  // namespace tovra
