#include "TovraCore/adapters/PackageCacheAdapter.hpp"

#include "TovraCore/platform/FS.hpp"

namespace tovra {

AdapterOutput PackageCacheAdapter::scan(const ScanContext& context) const {
    AdapterOutput output;
    for (const auto& location : locations) {
        const auto path = context.location(location.relativePath);
        if (!path || !FS::isDirectory(*path)) {
            continue;
        }
        if (context.stop.stop_requested()) {
            break;
        }
        const std::string name(location.displayName);
        output.append(context.pathFinding({.ruleID = "packages.cache",
                                           .path = *path,
                                           .owner = name,
                                           .titleArgs = {name},
                                           .evidence = {LocalizedText{std::string(location.hintKey), {}}}}));
    }
    return output;
}

}  // namespace tovra
