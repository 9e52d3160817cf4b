#pragma once

// Download caches of package managers and build tools at fixed places below the home folder.

#include <array>
#include <string_view>

#include "TovraCore/engine/ScannerAdapter.hpp"

namespace tovra {

/// One package cache: its display name, its home-relative location (placed on this platform by
/// `homeLocation`) and the key of the hint text that explains it.
struct PackageCacheLocation {
    std::string_view displayName;
    std::string_view relativePath;
    std::string_view hintKey;

    friend bool operator==(const PackageCacheLocation&, const PackageCacheLocation&) = default;
};

/// Reports each cache folder of `locations` that exists here (a real directory, never a link) as one
/// finding of the rule "packages.cache", in table order. Runs no command and reads no inventory.
class PackageCacheAdapter final : public ScannerAdapter {
public:
    static constexpr std::string_view kID = "packages";

    /// The caches this adapter reports. The app storage adapter reads the same table so that it
    /// never reports one of these folders as an application's cache.
    static constexpr std::array<PackageCacheLocation, 9> locations{{
        {"npm", ".npm/_cacache", "hint.npm"},
        {"pnpm", "Library/pnpm/store", "hint.pnpm"},
        {"Yarn", "Library/Caches/Yarn", "hint.yarn"},
        {"NuGet", ".nuget/packages", "hint.nuget"},
        {"Gradle", ".gradle/caches", "hint.gradle"},
        {"Homebrew", "Library/Caches/Homebrew", "hint.homebrew"},
        {"CocoaPods", "Library/Caches/CocoaPods", "hint.cocoapods"},
        {"SwiftPM", "Library/Caches/org.swift.swiftpm", "hint.swiftpm"},
        {"pip", "Library/Caches/pip", "hint.pip"},
    }};

    [[nodiscard]] std::string_view id() const override { return kID; }

    /// Cancellation is checked before each existing cache folder is measured; a cancelled scan returns
    /// what was collected, without an issue of its own.
    [[nodiscard]] AdapterOutput scan(const ScanContext& context) const override;
};

}  // namespace tovra
