#pragma once

// Where the application's windows go on the screen.

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace tovra::app {

/// A window's first size: `preferred`, made no larger than the screen's `available` area, but never
/// below `minimum` (a screen smaller than that gets the minimum).
[[nodiscard]] QSize initialWindowSize(QSize preferred, QSize minimum, QRect available);

/// The top-left corner of a popup of `size` opened from the tray: centred under the icon's `anchor`
/// (above it when the icon lies in the lower half of the screen, as on a bottom panel), or at the
/// `cursor` when the tray tells no icon position; then moved inside `available`.
[[nodiscard]] QPoint popupPosition(std::optional<QRect> anchor, QPoint cursor, QSize size, QRect available);

}  // namespace tovra::app
