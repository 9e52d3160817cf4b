#pragma once

// A developer's home folder built in a temporary folder: projects in the scan folder "Projects",
// downloads in "Downloads", package caches at their usual places below the home folder. Every file
// the builder writes holds real data of a known size, so measured sizes can be checked.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/TestSupport.hpp"

namespace tovra::test {

/// The size of each data file the builder puts into an output or cache folder.
inline constexpr std::uint64_t kPayloadBytes = 40'000;

struct NodeProjectLayout {
    /// Package names listed under "dependencies" in package.json.
    std::vector<std::string> dependencies{};
    /// A lock file name such as "package-lock.json"; absent for a project without one.
    std::optional<std::string> lockfile = "package-lock.json";
    /// "node_modules" with one package holding a data file.
    bool nodeModules = true;
    /// Build-cache folders (".next", ".turbo", ...), each holding a data file.
    std::vector<std::string> buildCaches{};
};

struct UnityProjectLayout {
    /// Entries of "Library", each a folder holding a data file; absent for a project without Library.
    std::optional<std::vector<std::string>> libraryEntries =
        std::vector<std::string>{"ArtifactDB", "PackageCache"};
    /// "Temp", "Logs": each a folder holding a data file.
    std::vector<std::string> transientFolders{"Temp", "Logs"};
    /// "Builds", "Build": each holding one folder per entry of `buildEntries`.
    std::vector<std::string> buildFolders{"Builds"};
    std::vector<std::string> buildEntries{"Linux"};
};

struct DotNetProjectLayout {
    /// "obj/project.assets.json" exists.
    bool assetsFile = true;
    /// Further folders of "obj"; absent for a project without "obj".
    std::optional<std::vector<std::string>> objEntries = std::vector<std::string>{"Debug"};
    /// Folders of "bin", each holding a data file; absent for a project without "bin".
    std::optional<std::vector<std::string>> binEntries = std::vector<std::string>{"Debug"};
};

class DeveloperHome {
public:
    /// An empty home with the folders "Projects" and "Downloads".
    DeveloperHome();

    [[nodiscard]] const std::string& home() const { return dir_.path(); }
    /// `home()` + "/" + relative.
    [[nodiscard]] std::string path(const std::string& relative) const { return dir_ / relative; }
    /// The scan folders: "Projects" and "Downloads".
    [[nodiscard]] std::vector<std::string> scanFolders() const;

    /// Each adds a project at `relativeRoot` below the home folder and returns its root.
    std::string addNodeProject(const std::string& relativeRoot, const NodeProjectLayout& layout);
    std::string addUnityProject(const std::string& relativeRoot, const UnityProjectLayout& layout);
    std::string addDotNetProject(const std::string& relativeRoot, const DotNetProjectLayout& layout);

    /// A data file of `size` bytes; returns its path.
    std::string addFile(const std::string& relative, std::uint64_t size);
    /// A cache folder holding one data file of `kPayloadBytes`; returns the folder's path.
    std::string addCacheFolder(const std::string& relative);

private:
    TempDir dir_;
};

/// The home of the adapter tests and of end-to-end scans: a bit of everything the project and package
/// adapters report, with thresholds that make the large file and the installer count.
struct TypicalDeveloperHome {
    static constexpr std::int64_t kLargeFileThreshold = 2'000'000;
    static constexpr std::int64_t kInstallerThreshold = 1'000'000;
    static constexpr std::uint64_t kLargeFileBytes = 3'000'000;
    static constexpr std::uint64_t kInstallerBytes = 1'500'000;

    DeveloperHome home;
    /// Node project with "package-lock.json", "next" and "react" declared, node_modules, a declared
    /// ".next" and an undeclared ".turbo".
    std::string shop;
    /// Node project nested in `shop` ("packages/ui"), without a lock file of its own.
    std::string shopUI;
    /// Node project without a lock file, with node_modules only.
    std::string sketch;
    /// Unity project with Library (two markers), Temp, Logs and Builds.
    std::string game;
    /// .NET project with obj (assets file) and bin/Debug.
    std::string api;
    std::string largeFile;
    std::string installer;
    /// The package caches that exist on Linux: npm, NuGet, Gradle.
    std::vector<std::string> packageCaches;

    TypicalDeveloperHome();

    /// By adapter id ("files", "unity", "node", "dotnet", "packages"): the ids of the findings those
    /// adapters make of this home, with the thresholds above and "Projects" and "Downloads" scanned.
    [[nodiscard]] std::map<std::string, std::set<std::string>> findingIDs() const;
};

}  // namespace tovra::test
