#include "TovraCore/adapters/FilesAdapter.hpp"

#include <algorithm>

#include "TovraCore/platform/FS.hpp"

namespace tovra {
namespace {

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
    const auto& unreadable = context.inventory.unreadable;
    const std::size_t reported = std::min(unreadable.size(), kMaxUnreadableIssues);
    for (std::size_t i = 0; i < reported; ++i) {
        output.issues.push_back(ScanIssue{std::string(kID), ScanIssueKind::permissionDenied, unreadable[i],
                                          LocalizedText{"issue.folderUnreadable", {}}});
    }
    return output;
}

}  // namespace tovra
