#pragma once

// Regenerable output folders of the Unity projects in the workspace inventory.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/engine/ScannerAdapter.hpp"

namespace tovra {

/// For each Unity project of the inventory, in order: its "Library" ("unity.library"), "Temp" and
/// "Logs" ("unity.temp"), and "Builds" and "Build" ("unity.builds"), each when it is a real directory.
/// A Library without any of the marker folders keeps the data class `unknown`. Cancellation is checked
/// before each project.
class UnityAdapter final : public ScannerAdapter {
public:
    static constexpr std::string_view kID = "unity";
    /// Folders Unity itself writes into a project's Library.
    static constexpr std::array<std::string_view, 5> libraryMarkers{
        "ArtifactDB", "SourceAssetDB", "PackageCache", "ScriptAssemblies", "Artifacts"};
    static constexpr std::array<std::string_view, 2> transientFolders{"Temp", "Logs"};
    static constexpr std::array<std::string_view, 2> buildFolders{"Builds", "Build"};
    /// At most this many entries of a build folder get a detail row.
    static constexpr std::size_t kMaxBuildDetailRows = 12;

    [[nodiscard]] std::string_view id() const override { return kID; }
    [[nodiscard]] AdapterOutput scan(const ScanContext& context) const override;
};

/// The names of `listing` that are Library markers, in the listing's order.
[[nodiscard]] std::vector<std::string> unityLibraryMarkers(const std::vector<std::string>& listing);

}  // namespace tovra
