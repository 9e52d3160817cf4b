/*
 * Finds device backups under a fixed home-relative folder and reports one path finding per backup,
 * naming each from its Info.plist when that file can be read. A backup root that exists but cannot
 * be listed yields an issue and a single finding for the whole root instead of per-device ones.
 * Any std::exception stops the scan but keeps what was already appended.
 */
#include "TovraCore/adapters/IOSBackupAdapter.hpp"

#include <exception>
#include <string>
#include <vector>

#include "TovraCore/adapters/CandidateFolders.hpp"
#include "TovraCore/engine/MediumDateFormatter.hpp"
#include "TovraCore/platform/FS.hpp"

namespace tovra {
namespace {

/// Owner and title of the finding for a backup folder that cannot be opened.
constexpr std::string_view kAllDevices = "iPhone / iPad";
// Used as the only title argument when no single device can be named.
constexpr std::string_view kNoDevice = "\u2014";

PathCandidate backupCandidate(const CandidateFolder& folder) {
    const auto info = FS::readPlist(folder.path + "/Info.plist");
    // A missing or unreadable Info.plist, or one without a text "Device Name", falls back to the
    // folder name.
    const std::string* deviceName = info ? plistText(*info, "Device Name") : nullptr;
    const std::string displayName = deviceName ? *deviceName : folder.name;
    std::vector<DetailRow> details;
    // The date detail is added only when the plist holds a date under that key; otherwise the
    // finding has no details.
    if (const auto lastBackup = info ? plistDate(*info, "Last Backup Date") : std::nullopt) {
        details.push_back({LocalizedText{"detail.lastBackup", {}}, mediumDateText(*lastBackup)});
    }
    return {.ruleID = "ios.backup",
            .path = folder.path,
            .owner = displayName,
            .titleArgs = {displayName},
            .details = std::move(details)};
}

void scanBackups(const ScanContext& context, AdapterOutput& output) {
    const auto backupFolder = context.homePath(std::string(IOSBackupAdapter::kBackupFolder));
    // No home path or no backup folder means no findings and no issue.
    if (!backupFolder || !FS::exists(*backupFolder)) {
        return;
    }
    const std::string& backupPath = *backupFolder;
    if (!FS::isReadableDirectory(backupPath)) {
        output.issues.push_back(ScanIssue{std::string(IOSBackupAdapter::kID), ScanIssueKind::permissionDenied,
                                          backupPath, LocalizedText{"issue.iosBackups.fullDiskAccess", {}}});
        output.append(context.pathFinding({.ruleID = "ios.backup",
                                           .path = backupPath,
                                           .owner = std::string(kAllDevices),
                                           .titleArgs = {std::string(kNoDevice)}}));
        return;
    }
    for (const auto& folder : candidateFolders(backupPath)) {
        // A cancelled scan stops between backups and keeps the findings already appended.
        if (context.stop.stop_requested()) {
            return;
        }
        output.append(context.pathFinding(backupCandidate(folder)));
    }
}

}  // namespace

AdapterOutput IOSBackupAdapter::scan(const ScanContext& context) const {
    AdapterOutput output;
    try {
        scanBackups(context, output);
    } catch (const std::exception&) {
        // Nothing here throws but allocation; what was collected so far is returned.
    }
    return output;
}

}  // namespace tovra
