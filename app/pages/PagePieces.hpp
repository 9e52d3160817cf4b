#pragma once

// Pieces the cleanup sheet and the history and protected pages share: a label with a symbol, a
// coloured text, a button that Return never presses by accident, a divider, the location font.

#include <QBoxLayout>
#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>

#include "app/shell/Labels.hpp"

namespace tovra::app {

/// A plain-text label in `color` (the tone of the palette when none).
[[nodiscard]] QLabel* tintedLabel(const QString& text, TextStyle style, std::optional<QColor> color,
                                  QWidget* parent, std::optional<QFont::Weight> weight = std::nullopt);

/// A symbol and a plain text side by side, both in `color`.
[[nodiscard]] QWidget* symbolLabel(const QString& symbol, const QString& text, const QColor& color,
                                   TextStyle style, QWidget* parent,
                                   std::optional<QFont::Weight> weight = std::nullopt);

/// A push button whose only default is the one the page sets: `autoDefault` off, so that Return never
/// presses Cancel or Rebuild.
[[nodiscard]] QPushButton* pageButton(const QString& text, QWidget* parent);

/// A thin horizontal rule in a faint tone of the text colour.
[[nodiscard]] QWidget* divider(QWidget* parent);

/// The monospaced font of location lines.
[[nodiscard]] QFont locationFont();

/// The notice that the history could not be saved in the data folder `dataFolder` (the result page
/// and the history page show it), named "historyNotSaved".
[[nodiscard]] QWidget* historyNotSavedNotice(const std::string& dataFolder, QWidget* parent);

}  // namespace tovra::app
