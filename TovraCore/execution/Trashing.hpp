#pragma once

// Moving a path to the user's Trash. The executor holds a `Trashing`; the production one is
// `SystemTrasher` (TovraCore/platform/SystemTrasher.hpp), and tests hand in their own.

#include <optional>
#include <string>

#include "TovraCore/model/LocalizedText.hpp"
#include "TovraCore/model/Target.hpp"

namespace tovra {

/// The outcome of one move to the Trash: where the item now lies, or why it was left in place.
struct TrashResult {
    /// Why nothing was moved, as a "trash.error." text with its arguments; absent after a move.
    std::optional<LocalizedText> failure;
    /// Where the item now lies in the Trash. Only after a move, and a trasher may not know it.
    std::optional<std::string> trashedPath;

    [[nodiscard]] static TrashResult moved(std::optional<std::string> trashedPath) {
        return {std::nullopt, std::move(trashedPath)};
    }
    [[nodiscard]] static TrashResult refused(LocalizedText reason) {
        return {std::move(reason), std::nullopt};
    }

    [[nodiscard]] bool isMoved() const { return !failure.has_value(); }

    friend bool operator==(const TrashResult&, const TrashResult&) = default;
};

class Trashing {
public:
    virtual ~Trashing() = default;

    /// Moves the item at the absolute `path` to the Trash, provided that at the moment of the move
    /// it is still the item `expected` describes (device, inode and kind, read without following a
    /// symbolic link). Never replaces anything, never copies, never throws: every refusal is a
    /// result with a reason, and the item then stays where it was.
    [[nodiscard]] virtual TrashResult trash(const std::string& path, const FileIdentity& expected) = 0;
};

}  // namespace tovra
