#pragma once

// The data that Xcode and its simulators keep below the home folder: derived data and its shared
// caches, archives, device support and simulator devices.

#include <array>
#include <string>
#include <string_view>

#include "TovraCore/engine/ScannerAdapter.hpp"

namespace tovra {

/// Four passes in a fixed order, each over one folder below the home folder listed in ascending
/// order: derived data ("xcode.derivedData", and "xcode.sharedCache" for "*.noindex" folders),
/// archives in their date folders ("xcode.archive"), the device support folders of each platform
/// ("xcode.deviceSupport") and simulator devices ("xcode.simulator"). Only real directories are
/// candidates (never a link), and only names that are valid UTF-8. Missing folders and metadata
/// files raise no issue; a simulator device without a readable "device.plist" is passed over.
///
/// Cancellation ends the derived-data pass, stops archives from being read, and ends the scan at
/// the next simulator device; device support is still visited (its measurements stop at once).
class XcodeAdapter final : public ScannerAdapter {
public:
    static constexpr std::string_view kID = "xcode";

    static constexpr std::string_view kDerivedDataFolder = "Library/Developer/Xcode/DerivedData";
    static constexpr std::string_view kArchivesFolder = "Library/Developer/Xcode/Archives";
    static constexpr std::string_view kSimulatorDevicesFolder = "Library/Developer/CoreSimulator/Devices";
    /// Device support lives in "Library/Developer/Xcode/" + platform + " DeviceSupport".
    static constexpr auto kDeviceSupportPlatforms =
        std::to_array<std::string_view>({"iOS", "watchOS", "tvOS", "visionOS", "macOS"});

    [[nodiscard]] std::string_view id() const override { return kID; }
    [[nodiscard]] AdapterOutput scan(const ScanContext& context) const override;
};

/// The project name Xcode put in front of a derived-data folder's hash: the name split at every
/// "-" (empty pieces dropped) without its last piece ("My-App" for "My-App-abcdef"; empty for a name
/// without "-").
[[nodiscard]] std::string derivedDataProjectName(std::string_view folderName);

/// A simulator runtime identifier without its reverse-domain prefix ("iOS-17-2").
[[nodiscard]] std::string simulatorRuntimeName(std::string_view runtimeIdentifier);

}  // namespace tovra
