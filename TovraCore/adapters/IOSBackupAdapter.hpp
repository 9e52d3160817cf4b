#pragma once

// Local backups of phones and tablets, one folder per device backup.

#include <string_view>

#include "TovraCore/engine/ScannerAdapter.hpp"

namespace tovra {

/// Reports each backup folder (a real directory with a valid UTF-8 name) in ascending order under
/// "ios.backup", named after the device and dated by its last backup where "Info.plist" says so.
/// No backup folder gives nothing. A backup folder that exists but cannot be opened gives the
/// "issue.iosBackups.fullDiskAccess" issue and one finding for the whole folder, which the factory
/// marks permission-denied. Cancellation is checked before each backup.
class IOSBackupAdapter final : public ScannerAdapter {
public:
    static constexpr std::string_view kID = "iosBackups";
    static constexpr std::string_view kBackupFolder = "Library/Application Support/MobileSync/Backup";

    [[nodiscard]] std::string_view id() const override { return kID; }
    [[nodiscard]] AdapterOutput scan(const ScanContext& context) const override;
};

}  // namespace tovra
