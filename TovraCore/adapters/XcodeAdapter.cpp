/*
 * Builds path candidates for Xcode's folders below the home folder and turns each into a finding
 * through the scan context, one pass per kind of folder. Each pass lists its folder through
 * candidatesIn. It shapes a PathCandidate from the folder name and, where present, the plist
 * inside (info.plist, Info.plist or device.plist), then appends the context's finding to the
 * shared output. scan runs the passes in a fixed order, so derived-data findings come before
 * archives, then device support, then simulators. derivedDataProjectName and simulatorRuntimeName
 * are pure string helpers for names taken from folder names or raw plist values.
 */
#include "TovraCore/adapters/XcodeAdapter.hpp"

#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "TovraCore/adapters/CandidateFolders.hpp"
#include "TovraCore/engine/Localizer.hpp"
#include "TovraCore/engine/MediumDateFormatter.hpp"
#include "TovraCore/platform/FS.hpp"

namespace tovra {
namespace {

constexpr std::string_view kSharedCacheSuffix = ".noindex";
constexpr std::string_view kArchiveSuffix = ".xcarchive";
constexpr std::string_view kRuntimePrefix = "com.apple.CoreSimulator.SimRuntime.";
constexpr std::string_view kMissing = "?";
// A "state" value equal to this marks a simulator device as booted; any other value, or a state
// that is not an unsigned integer, counts as not booted.
constexpr std::uint64_t kBootedState = 3;

/// The candidate folders in the folder `relative` to the home; none where its way does not answer.
std::vector<CandidateFolder> candidatesIn(const ScanContext& context, std::string_view relative) {
    const auto folder = context.homePath(std::string(relative));
    // An absent home path yields an empty list, so the pass simply finds nothing.
    return folder ? candidateFolders(*folder) : std::vector<CandidateFolder>{};
}

std::string textOr(const PlistDictionary& dictionary, const std::string& key, std::string_view fallback) {
    const std::string* text = plistText(dictionary, key);
    return text ? *text : std::string(fallback);
}

/// Derived data of one project, named and tied to its project through "info.plist" where that
/// names the workspace.
PathCandidate derivedDataCandidate(const CandidateFolder& folder) {
    PathCandidate candidate{.ruleID = "xcode.derivedData", .path = folder.path};
    std::string displayName;
    const auto info = FS::readPlist(folder.path + "/info.plist");
    const std::string* workspacePath = info ? plistText(*info, "WorkspacePath") : nullptr;
    // Only an absolute path says where the project is; anything else would be read relative to
    // wherever this process happens to run.
    if (workspacePath != nullptr && workspacePath->starts_with("/")) {
        // For "/Users/a/App.xcworkspace" the name is "App" and the owner path "/Users/a".
        displayName = FS::deletingPathExtension(FS::lastPathComponent(*workspacePath));
        candidate.ownerPath = FS::parentPath(*workspacePath);
        candidate.evidence = {LocalizedText{
            FS::exists(*workspacePath) ? "evidence.xcode.workspaceExists" : "evidence.xcode.workspaceMissing",
            {*workspacePath}}};
    } else {
        displayName = derivedDataProjectName(folder.name);
        candidate.uncertainty = {LocalizedText{"uncertainty.xcode.noInfoPlist", {}}};
    }
    // An empty name, as from a folder name without "-", leaves the raw folder name as owner and
    // title.
    candidate.owner = displayName.empty() ? folder.name : displayName;
    candidate.titleArgs = {*candidate.owner};
    return candidate;
}

PathCandidate sharedCacheCandidate(const CandidateFolder& folder) {
    return {.ruleID = "xcode.sharedCache", .path = folder.path, .owner = "Xcode", .titleArgs = {folder.name}};
}

PathCandidate archiveCandidate(const std::string& name, const std::string& archivePath) {
    const auto info = FS::readPlist(archivePath + "/Info.plist");
    // A missing plist and an empty dictionary are treated alike: the name comes from the file
    // name, and version and build stay "?".
    const bool hasInfo = info && !info->empty();

    const std::string* plistName = hasInfo ? plistText(*info, "Name") : nullptr;
    const std::string displayName = plistName ? *plistName : FS::deletingPathExtension(name);

    std::string version(kMissing);
    std::string build(kMissing);
    if (hasInfo) {
        const auto properties = info->find("ApplicationProperties");
        const PlistDictionary* application =
            properties == info->end() ? nullptr : properties->second.dictionary();
        if (application != nullptr && !application->empty()) {
            version = textOr(*application, "CFBundleShortVersionString", kMissing);
            // Each key falls back on its own, so a plist with only a short version reads "1.2
            // (?)".
            build = textOr(*application, "CFBundleVersion", kMissing);
        }
    }

    std::vector<DetailRow> details{{LocalizedText{"detail.version", {}}, version + " (" + build + ")"}};
    if (const auto created = hasInfo ? plistDate(*info, "CreationDate") : std::nullopt) {
        details.push_back({LocalizedText{"detail.created", {}}, mediumDateText(*created)});
    }
    // Any entry in "dSYMs" counts as symbols present; an empty listing reads as "no".
    const bool hasSymbols = !FS::contentsOfDirectory(archivePath + "/dSYMs").empty();
    // The yes/no answer is stored as already localized text, in the localizer's current language.
    details.push_back({LocalizedText{"detail.dsym", {}}, Localizer::shared().string(LocalizedText{
                                                             hasSymbols ? "common.yes" : "common.no", {}})});

    return {.ruleID = "xcode.archive",
            .path = archivePath,
            .owner = displayName,
            .titleArgs = {displayName},
            .uncertainty = {LocalizedText{"uncertainty.archive.uploadUnknown", {}}},
            .details = std::move(details)};
}

/// A simulator device described by its "device.plist"; absent without one.
std::optional<PathCandidate> simulatorCandidate(const CandidateFolder& folder) {
    const auto device = FS::readPlist(folder.path + "/device.plist");
    if (!device) {
        return std::nullopt;
    }
    const std::string deviceName = textOr(*device, "name", folder.name);
    const std::string* runtime = plistText(*device, "runtime");
    const auto state = device->find("state");
    const bool booted = state != device->end() && state->second.unsignedInteger() != nullptr &&
                        *state->second.unsignedInteger() == kBootedState;

    PathCandidate candidate{.ruleID = "xcode.simulator",
                            .path = folder.path,
                            .owner = "Simulator",
                            .titleArgs = {deviceName},
                            .details = {{LocalizedText{"detail.runtime", {}},
                                         runtime ? simulatorRuntimeName(*runtime) : std::string(kMissing)},
                                        {LocalizedText{"detail.identifier", {}}, folder.name}}};
    if (booted) {
        // A booted device is reported as in use regardless of what the usage checks would decide.
        candidate.usageOverride =
            UsageVerdict{ProtectionState::inUse, LocalizedText{"usage.simulatorBooted", {}}};
    }
    return candidate;
}

void scanDerivedData(const ScanContext& context, AdapterOutput& output) {
    for (const auto& folder : candidatesIn(context, XcodeAdapter::kDerivedDataFolder)) {
        if (context.stop.stop_requested()) {
            return;
        }
        // The shared cache folders sit among per-project folders and are told apart only by the
        // ".noindex" suffix.
        output.append(context.pathFinding(folder.name.ends_with(kSharedCacheSuffix)
                                              ? sharedCacheCandidate(folder)
                                              : derivedDataCandidate(folder)));
    }
}

void scanArchives(const ScanContext& context, AdapterOutput& output) {
    for (const auto& day : candidatesIn(context, XcodeAdapter::kArchivesFolder)) {
        // An archive is a candidate whatever its type: its name says what it is.
        for (const auto& name : FS::contentsOfDirectory(day.path)) {
            // Names are filtered before the stop check, so only archives themselves are held back
            // once the scan is cancelled.
            if (!name.ends_with(kArchiveSuffix) || !FS::isValidUtf8(name)) {
                continue;
            }
            if (context.stop.stop_requested()) {
                // This leaves only the current date folder; each later date folder is still listed
                // but stops at its first archive.
                break;
            }
            output.append(context.pathFinding(archiveCandidate(name, day.path + "/" + name)));
        }
    }
}

void scanDeviceSupport(const ScanContext& context, AdapterOutput& output) {
    for (const auto platform : XcodeAdapter::kDeviceSupportPlatforms) {
        // Builds paths such as "Library/Developer/Xcode/iOS DeviceSupport", one per platform, in
        // the array's order.
        for (const auto& version :
             candidatesIn(context, "Library/Developer/Xcode/" + std::string(platform) + " DeviceSupport")) {
            // No stop check in this pass; the platform name is the owner and the version folder's
            // name is the title.
            output.append(context.pathFinding({.ruleID = "xcode.deviceSupport",
                                               .path = version.path,
                                               .owner = std::string(platform),
                                               .titleArgs = {version.name}}));
        }
    }
}

void scanSimulators(const ScanContext& context, AdapterOutput& output) {
    for (const auto& folder : candidatesIn(context, XcodeAdapter::kSimulatorDevicesFolder)) {
        if (context.stop.stop_requested()) {
            return;
        }
        // Devices without a readable "device.plist" produce no candidate and no issue.
        if (auto candidate = simulatorCandidate(folder)) {
            output.append(context.pathFinding(std::move(*candidate)));
        }
    }
}

}  // namespace

std::string derivedDataProjectName(std::string_view folderName) {
    std::vector<std::string_view> pieces;
    while (!folderName.empty()) {
        const auto dash = folderName.find('-');
        // A dash at position 0 means an empty piece, which is skipped; "-A--B-hash" gives pieces
        // A, B and hash, and so the name "A-B".
        if (dash != 0) {
            pieces.push_back(folderName.substr(0, dash));
        }
        if (dash == std::string_view::npos) {
            break;
        }
        folderName.remove_prefix(dash + 1);
    }
    std::string name;
    // All pieces but the last are joined, so a single piece, as in "App" or "App-", yields an
    // empty name.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (i > 0) {
            name += '-';
        }
        name += pieces[i];
    }
    return name;
}

std::string simulatorRuntimeName(std::string_view runtimeIdentifier) {
    std::string name;
    while (true) {
        const auto prefix = runtimeIdentifier.find(kRuntimePrefix);
        // Every occurrence of the prefix is removed and the rest kept:
        // "com.apple.CoreSimulator.SimRuntime.iOS-17-2" gives "iOS-17-2", and an identifier
        // without the prefix is returned unchanged.
        name += runtimeIdentifier.substr(0, prefix);
        if (prefix == std::string_view::npos) {
            return name;
        }
        runtimeIdentifier.remove_prefix(prefix + kRuntimePrefix.size());
    }
}

AdapterOutput XcodeAdapter::scan(const ScanContext& context) const {
    AdapterOutput output;
    try {
        // The call order fixes the order of findings in the output. A throw in one pass skips the
        // passes after it.
        scanDerivedData(context, output);
        scanArchives(context, output);
        scanDeviceSupport(context, output);
        scanSimulators(context, output);
    } catch (const std::exception&) {
        // Only allocation can throw here; what was collected so far stands.
    }
    return output;
}

}  // namespace tovra
