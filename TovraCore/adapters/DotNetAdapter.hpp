#pragma once

// Build output folders of the .NET projects in the workspace inventory.

#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/engine/ScannerAdapter.hpp"

namespace tovra {

/// For each .NET project of the inventory, in order: its "obj", then its "bin" (rule "dotnet.build"),
/// each when it is a real directory. An "obj" without "project.assets.json" or a build configuration
/// folder, and a "bin" whose visible entries are not all build configuration folders, keep the data
/// class `unknown`. Cancellation is checked before each project.
class DotNetAdapter final : public ScannerAdapter {
public:
    static constexpr std::string_view kID = "dotnet";

    [[nodiscard]] std::string_view id() const override { return kID; }
    [[nodiscard]] AdapterOutput scan(const ScanContext& context) const override;
};

/// True when every name is exactly "Debug" or "Release" (also for an empty list).
[[nodiscard]] bool allNamesAreBuildConfigurations(const std::vector<std::string>& names);

}  // namespace tovra
