/*
 * Finds Android virtual devices for the scan. scanDevices lists the description files in the
 * home's AVD folder and picks each device's data folder. It uses the file's "path" value when
 * trustedDevicePath accepts it, otherwise the folder beside the file. It resolves that folder's
 * parent and falls back to the default folder when the chosen one does not answer or is missing.
 * emulatorUsage marks a device in use by matching its name against the arguments of running
 * emulator processes.
 */
#include "TovraCore/adapters/AndroidAdapter.hpp"

#include <algorithm>
#include <exception>
#include <vector>

#include "TovraCore/engine/SafetyPolicy.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/UserFolders.hpp"

namespace tovra {
namespace {

constexpr std::string_view kDescriptionSuffix = ".ini";
constexpr std::string_view kDeviceSuffix = ".avd";

// An emulator is recognized two ways: a path containing "qemu-system", or a path whose last
// component is exactly "emulator". A process with no known executable path is never one.
bool isEmulator(const ProcessInfoSnapshot& process) {
    return process.executablePath && (process.executablePath->find("qemu-system") != std::string::npos ||
                                      FS::lastPathComponent(*process.executablePath) == "emulator");
}

bool runsDevice(const ProcessInfoSnapshot& process, const std::string& avdName) {
    if (!process.arguments) {
        return true;  // an emulator whose arguments are unknown may run any device
    }
    const auto& args = *process.arguments;
    // The "@name" form must be a whole argument: for "Pixel_7" only "@Pixel_7" counts, never
    // "@Pixel_7_b".
    if (std::find(args.begin(), args.end(), "@" + avdName) != args.end()) {
        return true;
    }
    // Written as i + 1 < size so an empty list does not underflow; a trailing "-avd" with no value
    // after it matches nothing.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-avd" && args[i + 1] == avdName) {
            return true;
        }
    }
    return false;
}

std::vector<DetailRow> deviceDetails(const std::string& deviceFolder) {
    const auto config = FS::readKeyValues(deviceFolder + "/config.ini");
    std::vector<DetailRow> details;
    for (const auto& [key, label] :
         {std::pair{"hw.device.name", "detail.device"}, std::pair{"image.sysdir.1", "detail.systemImage"}}) {
        // Rows keep this fixed order, and a key missing from config.ini adds no row rather than an
        // empty one.
        if (const auto it = config.find(key); it != config.end()) {
            details.push_back({LocalizedText{label, {}}, it->second});
        }
    }
    return details;
}

void scanDevices(const ScanContext& context, AdapterOutput& output) {
    const auto avdFolder = context.homePath(std::string(AndroidAdapter::kAVDFolder));
    if (!avdFolder) {
        return;
    }
    const std::string& avdPath = *avdFolder;
    for (const auto& name : FS::contentsOfDirectory(avdPath)) {
        if (!name.ends_with(kDescriptionSuffix) || !FS::isValidUtf8(name)) {
            continue;
        }
        const std::string base = FS::deletingPathExtension(name);
        // For "Pixel_7.ini" the base is "Pixel_7" and the default folder is "<avd
        // folder>/Pixel_7.avd".
        const std::string defaultFolder = avdPath + "/" + base + std::string(kDeviceSuffix);
        const auto description = FS::readKeyValues(avdPath + "/" + name);
        const auto pathValue = description.find("path");
        std::string deviceFolder = pathValue == description.end()
                                       ? defaultFolder
                                       : trustedDevicePath(pathValue->second).value_or(defaultFolder);
        // The tool writes the path by the home as it saw it, perhaps through a link; the run reaches an
        // item only by its real path.
        deviceFolder = withResolvedParent(deviceFolder, {*context.answers, context.stop});
        // A stale "path" (the device was moved or deleted) falls back to the folder beside the file, and
        // so does one on a share that did not answer.
        if (!context.answers->mayAsk(deviceFolder, context.stop) || !FS::isDirectory(deviceFolder)) {
            deviceFolder = defaultFolder;
        }
        // The default folder is checked as well, so a description file whose device folder is gone
        // yields no finding.
        if (!FS::isDirectory(deviceFolder)) {
            continue;
        }
        output.append(context.pathFinding({.ruleID = "android.avd",
                                           .path = deviceFolder,
                                           .owner = "Android",
                                           .titleArgs = {base},
                                           .details = deviceDetails(deviceFolder),
                                           .usageOverride = emulatorUsage(base, context.processes)}));
    }
}

}  // namespace

// Returns the value unchanged only when it is canonical and its leaf matches "*.avd":
// "/x/Pixel_7.avd" passes, while "/x/Pixel_7" is absent.
std::optional<std::string> trustedDevicePath(const std::string& value) {
    if (!SafetyPolicy::isCanonical(value) ||
        !SafetyPolicy::leafAllowed(FS::lastPathComponent(value), {"*" + std::string(kDeviceSuffix)})) {
        return std::nullopt;
    }
    return value;
}

std::optional<UsageVerdict> emulatorUsage(const std::string& avdName, const ProcessTable& processes) {
    // Stops at the first process that looks like an emulator and runs this device; an emulator
    // with unknown arguments counts for every device.
    const bool running =
        std::any_of(processes.processes.begin(), processes.processes.end(),
                    [&](const ProcessInfoSnapshot& p) { return isEmulator(p) && runsDevice(p, avdName); });
    if (!running) {
        return std::nullopt;
    }
    return UsageVerdict{ProtectionState::inUse, LocalizedText{"usage.emulatorRunning", {avdName}}};
}

AdapterOutput AndroidAdapter::scan(const ScanContext& context) const {
    AdapterOutput output;
    try {
        scanDevices(context, output);
    } catch (const std::exception&) {
        // Nothing here throws but allocation; what was collected so far is returned.
    }
    return output;
}

}  // namespace tovra
