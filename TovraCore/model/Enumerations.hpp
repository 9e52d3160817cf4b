#pragma once

// The closed vocabularies of the core. Their stored texts are part of the JSON files, the rule file
// and the localisation key space ("category." + text), so they are spelled exactly as the cases.

#include <array>
#include <string_view>

#include "TovraCore/model/StoredEnum.hpp"
#include "TovraCore/platform/FileIdentity.hpp"

namespace tovra {

/// What is lost by removing the data. Declaration order runs from least to most strict.
enum class DataClass { regenerable, redownloadRequired, userData, unknown };

/// Whether a finding may be acted on now.
enum class ProtectionState { inactiveVerified, inUse, userProtected, usageUncertain, permissionDenied };

/// What cleaning a finding means.
enum class OperationKind { moveToTrash, dockerBuildCachePrune, dockerImageRemove, analyzeOnly };

/// Whether an operation can be undone.
enum class Reversibility { trashRestorable, irreversibleToolAction, analysisOnly };

/// How far a size can be trusted.
enum class MeasurementConfidence { measured, partial, toolReported, unavailable };

/// What an operation acts on.
enum class TargetKind { path, dockerImage, dockerBuildCache };

enum class FindingCategory {
    largeFile,
    installer,
    appCache,
    appLogs,
    appData,
    aiModels,
    packageCache,
    iosBackup,
    xcodeDerivedData,
    xcodeArchive,
    xcodeDeviceSupport,
    simulator,
    unityLibrary,
    unityTemp,
    unityBuilds,
    nodeModules,
    nodeBuildCache,
    dotnetBuild,
    androidAVD,
    dockerDisk,
    dockerBuildCache,
    dockerImage,
    system,
};

/// The application page on which a category's findings are listed.
enum class FindingSection { largeFiles, appsAndProjects, system };

enum class ScanIssueKind {
    permissionDenied,
    toolUnavailable,
    toolUnsupported,
    remoteEngine,
    timeout,
    volumeMissing,
    cancelled,
    other,
};

template <>
struct EnumTexts<DataClass> {
    static constexpr std::array<std::string_view, 4> texts{"regenerable", "redownloadRequired", "userData",
                                                           "unknown"};
};
template <>
struct EnumTexts<ProtectionState> {
    static constexpr std::array<std::string_view, 5> texts{"inactiveVerified", "inUse", "userProtected",
                                                           "usageUncertain", "permissionDenied"};
};
template <>
struct EnumTexts<OperationKind> {
    static constexpr std::array<std::string_view, 4> texts{"moveToTrash", "dockerBuildCachePrune",
                                                           "dockerImageRemove", "analyzeOnly"};
};
template <>
struct EnumTexts<Reversibility> {
    static constexpr std::array<std::string_view, 3> texts{"trashRestorable", "irreversibleToolAction",
                                                           "analysisOnly"};
};
template <>
struct EnumTexts<MeasurementConfidence> {
    static constexpr std::array<std::string_view, 4> texts{"measured", "partial", "toolReported",
                                                           "unavailable"};
};
template <>
struct EnumTexts<FileKind> {
    static constexpr std::array<std::string_view, 3> texts{"file", "directory", "other"};
};
template <>
struct EnumTexts<TargetKind> {
    static constexpr std::array<std::string_view, 3> texts{"path", "dockerImage", "dockerBuildCache"};
};
template <>
struct EnumTexts<FindingCategory> {
    static constexpr std::array<std::string_view, 23> texts{
        "largeFile",          "installer",      "appCache",     "appLogs",          "appData",
        "aiModels",           "packageCache",   "iosBackup",    "xcodeDerivedData", "xcodeArchive",
        "xcodeDeviceSupport", "simulator",      "unityLibrary", "unityTemp",        "unityBuilds",
        "nodeModules",        "nodeBuildCache", "dotnetBuild",  "androidAVD",       "dockerDisk",
        "dockerBuildCache",   "dockerImage",    "system"};
};
template <>
struct EnumTexts<FindingSection> {
    static constexpr std::array<std::string_view, 3> texts{"largeFiles", "appsAndProjects", "system"};
};
template <>
struct EnumTexts<ScanIssueKind> {
    static constexpr std::array<std::string_view, 8> texts{
        "permissionDenied", "toolUnavailable", "toolUnsupported", "remoteEngine",
        "timeout",          "volumeMissing",   "cancelled",       "other"};
};

/// The later-declared (stricter) of two data classes.
[[nodiscard]] constexpr DataClass stricter(DataClass a, DataClass b) {
    return static_cast<int>(b) > static_cast<int>(a) ? b : a;
}

/// Merge rank of a protection state: a higher rank wins.
[[nodiscard]] constexpr int precedence(ProtectionState state) {
    switch (state) {
        case ProtectionState::inactiveVerified: return 0;
        case ProtectionState::usageUncertain: return 1;
        case ProtectionState::inUse: return 2;
        case ProtectionState::permissionDenied: return 3;
        case ProtectionState::userProtected: return 4;
    }
    return 0;
}

/// `b` when its precedence is strictly higher than `a`'s, otherwise `a` (a tie keeps the first).
[[nodiscard]] constexpr ProtectionState stronger(ProtectionState a, ProtectionState b) {
    return precedence(b) > precedence(a) ? b : a;
}

[[nodiscard]] constexpr bool isInactiveVerified(ProtectionState state) {
    return state == ProtectionState::inactiveVerified;
}

[[nodiscard]] constexpr Reversibility reversibility(OperationKind operation) {
    switch (operation) {
        case OperationKind::moveToTrash: return Reversibility::trashRestorable;
        case OperationKind::dockerBuildCachePrune:
        case OperationKind::dockerImageRemove: return Reversibility::irreversibleToolAction;
        case OperationKind::analyzeOnly: return Reversibility::analysisOnly;
    }
    return Reversibility::analysisOnly;
}

[[nodiscard]] constexpr FindingSection section(FindingCategory category) {
    switch (category) {
        case FindingCategory::largeFile:
        case FindingCategory::installer: return FindingSection::largeFiles;
        case FindingCategory::system: return FindingSection::system;
        default: return FindingSection::appsAndProjects;
    }
}

}  // namespace tovra
