#pragma once

// Labels of the views. Every label is plain text: a file name or a message from outside can never turn
// into markup or a link.

#include <QLabel>
#include <QString>

#include <optional>

#include "app/shell/TextStyles.hpp"

namespace tovra::app {

enum class TextTone { primary, secondary, tertiary };

/// A plain-text label in a text style.
[[nodiscard]] QLabel* plainLabel(const QString& text, TextStyle style, QWidget* parent,
                                 std::optional<QFont::Weight> weight = std::nullopt);

/// A symbol drawn in `color`, `size` pixels square.
[[nodiscard]] QLabel* tintedSymbolLabel(const QString& symbol, int size, const QColor& color,
                                        QWidget* parent);

/// Colours the widget's text in a tone of its palette's window text (see Tints).
void setTextTone(QWidget& widget, TextTone tone);

/// Colours the widget's text `color` on any background: a text paints with its foreground role, which
/// is WindowText on a window but Text on a Base background (the inspector's), so both are set.
void setTextColor(QWidget& widget, const QColor& color);

}  // namespace tovra::app
