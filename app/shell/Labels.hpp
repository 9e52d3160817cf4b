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

/// Colours the widget's text in a tone of its palette's window text (see Tints).
void setTextTone(QWidget& widget, TextTone tone);

}  // namespace tovra::app
