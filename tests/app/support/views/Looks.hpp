#pragma once

// What the views' tests check of how something looks, measured on what is drawn: contrast, fills and
// the room around a button's label.

#include <QAbstractItemView>
#include <QCheckBox>
#include <QColor>
#include <QPushButton>
#include <QWidget>

namespace tovra::test {

/// The contrast ratio of two opaque colours (1 to 21), as the web's accessibility guidelines define it.
[[nodiscard]] double contrastRatio(const QColor& first, const QColor& second);

/// `color` (possibly translucent) painted over the opaque `background`.
[[nodiscard]] QColor over(const QColor& color, const QColor& background);

/// The colour drawn at `point` of `widget` (its own coordinates), with whatever shows through it.
[[nodiscard]] QColor drawnColor(QWidget& widget, QPoint point);

/// Whether `widget` draws `color` somewhere (within a few steps of each channel): the fully covered
/// pixels of a text show its colour, whatever the edges blend it with.
[[nodiscard]] bool drawsColor(QWidget& widget, const QColor& color);

/// The pixels a list's delegate paints for the row at `index`, `height` pixels high, drawn on white with
/// three rows' room above and below it: inside the row, and outside it (where nothing should be).
struct RowPixels {
    int inside = 0;
    int outside = 0;
};
[[nodiscard]] RowPixels paintedRow(QAbstractItemView& list, const QModelIndex& index, int height);

/// Gives `widget` the background of the main window's inspector, the Base colour, on which the widgets
/// inside paint their texts with the Text role instead of WindowText.
void useInspectorBackground(QWidget& widget);

/// The strongest contrast of the check box's box, along its left edge, against the window colour around
/// it: how plainly the box that must be ticked stands out.
[[nodiscard]] double boxContrast(QCheckBox& box);

/// Whether the button is drawn filled with `fill`: inside its edge, beside the label, both ends.
[[nodiscard]] bool isFilledWith(QPushButton& button, const QColor& fill);

/// The room between the label (with its icon) and each side of the button, in pixels.
[[nodiscard]] int labelRoom(const QPushButton& button);

}  // namespace tovra::test
