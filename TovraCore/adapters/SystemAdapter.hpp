#pragma once

// Reports what belongs to the operating system rather than to a developer tool: the local snapshots
// of the start-up volume (only where the rule book has a snapshot rule, so never on a system without
// `tmutil`) and the home Trash's "files" folder.

#include <cstddef>
#include <string>
#include <string_view>

#include "TovraCore/engine/ScannerAdapter.hpp"

namespace tovra {

class SystemAdapter final : public ScannerAdapter {
public:
    static constexpr std::string_view adapterID = "system";

    [[nodiscard]] std::string_view id() const override { return adapterID; }

    /// The snapshot finding (and the "issue.tmutil" issue when the listing fails), then the finding of
    /// the home Trash's "files" folder in the user's data home (owner: the text of "owner.trash" in the
    /// localizer's language). Without a "system.snapshots" rule nothing is run and nothing is said about
    /// snapshots; without a Trash folder nothing is said about the Trash. A cancelled listing ends the scan
    /// here without an issue of its own.
    [[nodiscard]] AdapterOutput scan(const ScanContext& context) const override;
};

/// How many lines of a `tmutil listlocalsnapshots` listing name a backup snapshot. Lines end at any
/// line break of Unicode (LF, VT, FF, CR, NEL, LS, PS).
[[nodiscard]] std::size_t countLocalSnapshots(std::string_view listing);

}  // namespace tovra
