#include "TovraCore/adapters/AppStorageAdapter.hpp"

#include <exception>
#include <set>
#include <string>

#include "TovraCore/adapters/CandidateFolders.hpp"
#include "TovraCore/adapters/PackageCacheAdapter.hpp"
#include "TovraCore/engine/DynamicGuards.hpp"
#include "TovraCore/platform/FS.hpp"

namespace tovra {
namespace {

template <std::size_t N>
void scanFixedLocations(const ScanContext& context, const std::array<AppStorageLocation, N>& locations,
                        AdapterOutput& output) {
    for (const auto& location : locations) {
        const std::string path = context.homePath(std::string(location.relativePath));
        if (!FS::isDirectory(path)) {
            continue;
        }
        const std::string name(location.displayName);
        output.append(context.pathFinding(
            {.ruleID = std::string(location.ruleID), .path = path, .owner = name, .titleArgs = {name}}));
    }
}

/// The package caches below the home folder; the package cache adapter reports them.
std::set<std::string> packageCachePaths(const ScanContext& context) {
    std::set<std::string> paths;
    for (const auto& location : PackageCacheAdapter::locations) {
        paths.insert(context.homePath(std::string(location.relativePath)));
    }
    return paths;
}

void scanCaches(const ScanContext& context, AdapterOutput& output) {
    const std::string cachesPath = context.homePath(std::string(AppStorageAdapter::kCachesFolder));
    const auto excluded = packageCachePaths(context);
    const FileMeasurer measurer{context.ledger};
    std::int64_t unreadable = 0;
    for (const auto& folder : candidateFolders(cachesPath)) {
        if (context.stop.stop_requested()) {
            break;
        }
        if (excluded.contains(folder.path)) {
            continue;
        }
        MeasureResult measured = measurer.measure(folder.path, {}, context.stop);
        if (measured.rootUnreadable) {
            ++unreadable;
            continue;
        }
        if (measured.allocatedBytes < AppStorageAdapter::kSizeCutOff) {
            continue;
        }
        auto usage = DynamicGuards::owningAppRunning(folder.path, context.processes);
        if (folder.name.ends_with(AppStorageAdapter::kUpdaterSuffix)) {
            const std::string application =
                folder.name.substr(0, folder.name.size() - AppStorageAdapter::kUpdaterSuffix.size());
            output.append(context.pathFinding({.ruleID = "apps.updaterCache",
                                               .path = folder.path,
                                               .owner = application,
                                               .ownerPath = folder.path,
                                               .titleArgs = {application},
                                               .evidence = {LocalizedText{"evidence.shipit", {}}},
                                               .usageOverride = std::move(usage),
                                               .measurement = std::move(measured)}));
        } else {
            output.append(context.pathFinding({.ruleID = "apps.cache",
                                               .path = folder.path,
                                               .owner = folder.name,
                                               .titleArgs = {folder.name},
                                               .usageOverride = std::move(usage),
                                               .measurement = std::move(measured)}));
        }
    }
    if (unreadable > 0) {
        output.issues.push_back(
            ScanIssue{std::string(AppStorageAdapter::kID), ScanIssueKind::permissionDenied, cachesPath,
                      LocalizedText{"issue.cachesUnreadable", {std::to_string(unreadable)}}});
    }
}

void scanLogs(const ScanContext& context, AdapterOutput& output) {
    const FileMeasurer measurer{context.ledger};
    for (const auto& folder :
         candidateFolders(context.homePath(std::string(AppStorageAdapter::kLogsFolder)))) {
        // A log folder that cannot be opened measures nothing and falls below the cut-off.
        MeasureResult measured = measurer.measure(folder.path, {}, context.stop);
        if (measured.allocatedBytes < AppStorageAdapter::kSizeCutOff) {
            continue;
        }
        output.append(context.pathFinding({.ruleID = "apps.logs",
                                           .path = folder.path,
                                           .owner = folder.name,
                                           .titleArgs = {folder.name},
                                           .measurement = std::move(measured)}));
    }
}

}  // namespace

AdapterOutput AppStorageAdapter::scan(const ScanContext& context) const {
    AdapterOutput output;
    try {
        scanFixedLocations(context, appDataLocations, output);
        scanFixedLocations(context, modelStores, output);
        scanCaches(context, output);
        scanLogs(context, output);
    } catch (const std::exception&) {
        // Nothing here throws but allocation; what was collected so far is returned.
    }
    return output;
}

}  // namespace tovra
