/*
 * Reports what desktop applications keep in the home folder, in passes that scan runs in order:
 * the fixed app data folders and model stores, then large cache folders, then large log folders.
 * Fixed locations are placed by context.location and measured together through pathFindings. Cache
 * and log folders come from candidateFolders and are all started by measureAll before any is
 * judged. The cache pass first drops every folder that is, or holds, a location reported by
 * another row, so no bytes are counted twice. It gathers unreadable cache folders into one issue.
 */
#include "TovraCore/adapters/AppStorageAdapter.hpp"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "TovraCore/adapters/CandidateFolders.hpp"
#include "TovraCore/adapters/PackageCacheAdapter.hpp"
#include "TovraCore/engine/DynamicGuards.hpp"
#include "TovraCore/platform/FS.hpp"

namespace tovra {
namespace {

// Passes over a location with no place on this platform or that is not a directory; the display
// name serves as both owner and title argument.
template <std::size_t N>
void addFixedLocations(const ScanContext& context, const std::array<AppStorageLocation, N>& locations,
                       std::vector<PathCandidate>& candidates) {
    for (const auto& location : locations) {
        const auto path = context.location(location.relativePath);
        if (!path || !FS::isDirectory(*path)) {
            continue;
        }
        const std::string name(location.displayName);
        candidates.push_back(
            {.ruleID = std::string(location.ruleID), .path = *path, .owner = name, .titleArgs = {name}});
    }
}

/// The app data folders and the model stores, measured side by side.
void scanFixedLocations(const ScanContext& context, AdapterOutput& output) {
    std::vector<PathCandidate> candidates;
    addFixedLocations(context, AppStorageAdapter::appDataLocations, candidates);
    addFixedLocations(context, AppStorageAdapter::modelStores, candidates);
    output.appendAll(context.pathFindings(std::move(candidates)));
}

/// A folder of the caches or logs folder and its measurement.
struct MeasuredFolder {
    CandidateFolder folder;
    MeasureResult measured;
};

/// Measures the folders side by side.
std::vector<MeasuredFolder> measureAll(const ScanContext& context, std::vector<CandidateFolder> folders) {
    const FileMeasurer measurer = context.measurer();
    std::vector<PendingMeasurement> pending;
    pending.reserve(folders.size());
    // Every measurement is started before any is awaited, so the folders are measured side by
    // side; each result is then paired with the folder at its own index.
    for (const auto& folder : folders) {
        pending.push_back(measurer.start(folder.path, {}, context.stop));
    }
    std::vector<MeasureResult> results = waitForAll(std::move(pending));
    std::vector<MeasuredFolder> measured;
    measured.reserve(folders.size());
    for (std::size_t i = 0; i < folders.size(); ++i) {
        measured.push_back({std::move(folders[i]), std::move(results[i])});
    }
    return measured;
}

template <class Table>
void addLocations(const ScanContext& context, const Table& table, std::vector<std::string>& paths) {
    for (const auto& row : table) {
        if (auto path = context.location(row.relativePath)) {
            paths.push_back(std::move(*path));
        }
    }
}

/// The folders that rows of their own report with their full size: the package caches (the package
/// cache adapter's), the model stores and the app data folders, wherever this platform puts them.
std::vector<std::string> reportedElsewhere(const ScanContext& context) {
    std::vector<std::string> paths;
    addLocations(context, PackageCacheAdapter::locations, paths);
    addLocations(context, AppStorageAdapter::modelStores, paths);
    addLocations(context, AppStorageAdapter::appDataLocations, paths);
    return paths;
}

/// Whether `folder` is one of `paths` or holds one.
bool holdsAny(const std::string& folder, const std::vector<std::string>& paths) {
    return std::any_of(paths.begin(), paths.end(), [&](const std::string& path) {
        // The "/" test keeps a bare name prefix apart: folder "Caches/hugging" holds
        // "Caches/hugging/x" but not "Caches/huggingface". Equal strings are caught first, so the
        // index is always in range.
        return path == folder || (path.starts_with(folder) && path[folder.size()] == '/');
    });
}

void scanCaches(const ScanContext& context, AdapterOutput& output) {
    const auto cachesPath = context.location(AppStorageAdapter::kCachesFolder);
    if (!cachesPath) {
        return;
    }
    const auto excluded = reportedElsewhere(context);
    std::vector<CandidateFolder> folders = candidateFolders(*cachesPath);
    // A package cache or model store in the cache folder is its own row's, counted there in full.
    std::erase_if(folders, [&](const CandidateFolder& folder) { return holdsAny(folder.path, excluded); });
    std::int64_t unreadable = 0;
    for (auto& [folder, measured] : measureAll(context, std::move(folders))) {
        // The stop is seen only after every measurement has finished; breaking leaves the
        // remaining folders unreported, and the unreadable count covers only the folders already
        // passed.
        if (context.stop.stop_requested()) {
            break;
        }
        if (measured.rootUnreadable) {
            ++unreadable;
            continue;
        }
        // The cut-off is decimal: a folder of 99,999,999 allocated bytes is skipped, while one of
        // 100,000,000 is reported.
        if (measured.allocatedBytes < AppStorageAdapter::kSizeCutOff) {
            continue;
        }
        auto usage = DynamicGuards::owningAppRunning(folder.path, context.processes, *cachesPath);
        // For "com.example.app.ShipIt" the seven-character suffix is cut, leaving
        // "com.example.app" as owner and title.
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
    // All unreadable cache folders share one issue on the caches folder, with their count passed
    // as text.
    if (unreadable > 0) {
        output.issues.push_back(
            ScanIssue{std::string(AppStorageAdapter::kID), ScanIssueKind::permissionDenied, *cachesPath,
                      LocalizedText{"issue.cachesUnreadable", {std::to_string(unreadable)}}});
    }
}

void scanLogs(const ScanContext& context, AdapterOutput& output) {
    const auto logsPath = context.location(AppStorageAdapter::kLogsFolder);
    if (!logsPath) {
        return;
    }
    for (auto& [folder, measured] : measureAll(context, candidateFolders(*logsPath))) {
        // A log folder that cannot be opened measures nothing and falls below the cut-off.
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

// The passes append in this order, so the output follows it; an exception in one pass skips the
// passes after it.
AdapterOutput AppStorageAdapter::scan(const ScanContext& context) const {
    AdapterOutput output;
    try {
        scanFixedLocations(context, output);
        scanCaches(context, output);
        scanLogs(context, output);
    } catch (const std::exception&) {
        // Nothing here throws but allocation; what was collected so far is returned.
    }
    return output;
}

}  // namespace tovra
