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
    /// Where the item goes if a rename that its file system did not answer in time still happens: the
    /// rename is out, and the name and info file claimed for it stay. Only with `failure`.
    std::optional<std::string> pendingPath;

    [[nodiscard]] static TrashResult moved(std::optional<std::string> trashedPath) {
        return {std::nullopt, std::move(trashedPath), std::nullopt};
    }
    [[nodiscard]] static TrashResult refused(LocalizedText reason) {
        return {std::move(reason), std::nullopt, std::nullopt};
    }
    [[nodiscard]] static TrashResult pending(LocalizedText reason, std::string pendingPath) {
        return {std::move(reason), std::nullopt, std::move(pendingPath)};
    }

    [[nodiscard]] bool isMoved() const { return !failure.has_value(); }

    friend bool operator==(const TrashResult&, const TrashResult&) = default;
};

}  // namespace tovra
