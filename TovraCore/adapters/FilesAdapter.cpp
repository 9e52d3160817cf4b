/*
 * Turns what the workspace inventory already collected into output without walking the disk again.
 * Each large file and each installer becomes one path finding with a ready-made measurement, and
 * then the walk's gaps become scan issues. Findings come before issues. Each of the three issue
 * lists is capped on its own, so at most three times the cap are reported.
 */
#include "TovraCore/adapters/FilesAdapter.hpp"

#include <algorithm>
#include <string>

#include "TovraCore/platform/FS.hpp"

namespace tovra {
namespace {

// Shared by both file lists; only the rule and the uncertainty key differ, and every finding
// carries exactly that one uncertainty.
void appendFiles(const ScanContext& context, const std::vector<LargeFileRef>& files, const char* ruleID,
                 const char* uncertaintyKey, AdapterOutput& output) {
    for (const auto& file : files) {
        output.append(context.pathFinding({.ruleID = ruleID,
                                           .path = file.path,
                                           // The folder that holds the file, such as "Downloads".
                                           .owner = FS::lastPathComponent(FS::parentPath(file.path)),
                                           .uncertainty = {LocalizedText{uncertaintyKey, {}}},
                                           .measurement = inventoryMeasurement(file)}));
    }
}

}  // namespace

// Copies the inventory's numbers so no second measurement is needed; the dataless flag maps to a
// count of 1 or 0 because the result covers exactly one file.
MeasureResult inventoryMeasurement(const LargeFileRef& file) {
    MeasureResult result;
    result.logicalBytes = file.size;
    result.allocatedBytes = file.allocated;
    result.fileCount = 1;
    result.datalessFiles = file.dataless ? 1 : 0;
    result.newestModification = file.modified;
    return result;
}

AdapterOutput FilesAdapter::scan(const ScanContext& context) const {
    AdapterOutput output;
    appendFiles(context, context.inventory.largeFiles, "files.large", "uncertainty.personalFile", output);
    appendFiles(context, context.inventory.installers, "files.installer", "uncertainty.oldIsNotUseless",
                output);
    const WorkspaceInventory& inventory = context.inventory;
    // Only the first entries in list order are reported: with 25 unreadable paths and a cap of 20,
    // the last five go unmentioned.
    for (std::size_t i = 0; i < std::min(inventory.unreadable.size(), kMaxUnreadableIssues); ++i) {
        output.issues.push_back(ScanIssue{std::string(kID), ScanIssueKind::permissionDenied,
                                          inventory.unreadable[i],
                                          LocalizedText{"issue.folderUnreadable", {}}});
    }
    for (std::size_t i = 0; i < std::min(inventory.skippedNames.size(), kMaxUnreadableIssues); ++i) {
        const SkippedNames& skipped = inventory.skippedNames[i];
        output.issues.push_back(
            ScanIssue{std::string(kID), ScanIssueKind::other, skipped.folder,
                      LocalizedText{"issue.namesSkipped", {std::to_string(skipped.count)}}});
    }
    for (std::size_t i = 0; i < std::min(inventory.pathsTooLong.size(), kMaxUnreadableIssues); ++i) {
        output.issues.push_back(ScanIssue{std::string(kID), ScanIssueKind::other, inventory.pathsTooLong[i],
                                          LocalizedText{"issue.pathTooLong", {}}});
    }
    return output;
}

}  // namespace tovra
