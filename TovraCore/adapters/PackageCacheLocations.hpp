#pragma once

// The download caches of package managers and build tools, at fixed places below the home folder.
// The package cache adapter reports them; the app storage adapter leaves them out of the
// per-application caches, so that each folder is reported once.

#include <array>
#include <string_view>

namespace tovra {

/// One package cache: its display name, its folder relative to the home folder and the key of the
/// hint text that explains it.
struct PackageCacheLocation {
    std::string_view name;
    std::string_view relativePath;
    std::string_view hintKey;
};

inline constexpr std::array<PackageCacheLocation, 9> kPackageCacheLocations{{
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

}  // namespace tovra
