#include "TovraCore/adapters/PackageCacheAdapter.hpp"

#include "TovraCore/platform/FS.hpp"

namespace tovra {

AdapterOutput PackageCacheAdapter::scan(const ScanContext& context) const {
    AdapterOutput output;
    for (const auto& location : locations) {
        const std::string path = context.homePath(std::string(location.relativePath));
        if (!FS::isDirectory(path)) {
            continue;
        }
        if (context.stop.stop_requested()) {
            break;
        }
        const std::string name(location.displayName);
        output.append(context.pathFinding({.ruleID = "packages.cache",
                                           .path = path,
                                           .owner = name,
                                           .titleArgs = {name},
                                           .evidence = {LocalizedText{std::string(location.hintKey), {}}}}));
    }
    return output;
}

}  // namespace tovra
