#pragma once

#include <optional>
#include <string>
#include <utility>

#include "TovraCore/platform/LocalizedText.hpp"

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

}  // namespace tovra
