#pragma once

// Android virtual devices: one description file "<name>.ini" per device in ".android/avd", pointing
// at the device's data folder.

#include <optional>
#include <string>
#include <string_view>

#include "TovraCore/engine/ProcessListing.hpp"
#include "TovraCore/engine/ScannerAdapter.hpp"
#include "TovraCore/engine/UsageChecker.hpp"

namespace tovra {

/// Reports the data folder of every virtual device in the ascending order of the description files,
/// under "android.avd", with its hardware profile and system image from "config.ini", and in use
/// while an emulator runs it. A device whose folder is missing is passed over silently. The scan
/// does not look at cancellation itself: each measurement stops at once.
class AndroidAdapter final : public ScannerAdapter {
public:
    static constexpr std::string_view kID = "android";
    static constexpr std::string_view kAVDFolder = ".android/avd";

    [[nodiscard]] std::string_view id() const override { return kID; }
    [[nodiscard]] AdapterOutput scan(const ScanContext& context) const override;
};

/// The device folder named by a description file's "path" value, when it can be trusted: an
/// absolute, canonical path (no "." or ".." component, no doubled or trailing "/") whose last
/// component ends in ".avd". Anything else is absent, and the default folder beside the
/// description file is used instead.
[[nodiscard]] std::optional<std::string> trustedDevicePath(const std::string& value);

/// `inUse` with "usage.emulatorRunning" [avdName] when an emulator process runs the device: its
/// executable path contains "qemu-system" or is named "emulator", and its arguments hold "@" + name,
/// or "-avd" followed by the name, or are unknown. Absent otherwise.
[[nodiscard]] std::optional<UsageVerdict> emulatorUsage(const std::string& avdName,
                                                        const ProcessTable& processes);

}  // namespace tovra
