#pragma once

// Large files and downloaded installers from the workspace inventory, and the folders its walk could
// not read in full.

#include <cstddef>
#include <string_view>

#include "TovraCore/engine/ScannerAdapter.hpp"
#include "TovraCore/engine/WorkspaceInventory.hpp"

namespace tovra {

/// Turns the inventory's large files ("files.large") and installers ("files.installer") into
/// findings, in that order, measured from the inventory's own numbers; then reports the first
/// `kMaxUnreadableIssues` of each list of what the walk left out: unreadable paths as
/// "issue.folderUnreadable", folders with names that are not UTF-8 as "issue.namesSkipped" (with the
/// number of names), folders with entries too deep to name as "issue.pathTooLong". Walks nothing
/// itself and does not check for cancellation: a cancelled inventory walk has already cut its lists
/// short.
class FilesAdapter final : public ScannerAdapter {
public:
    static constexpr std::string_view kID = "files";
    static constexpr std::size_t kMaxUnreadableIssues = 20;

    [[nodiscard]] std::string_view id() const override { return kID; }
    [[nodiscard]] AdapterOutput scan(const ScanContext& context) const override;
};

/// The measurement the inventory already took of one file: one file, nothing unreadable.
[[nodiscard]] MeasureResult inventoryMeasurement(const LargeFileRef& file);

}  // namespace tovra
