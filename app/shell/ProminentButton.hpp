#pragma once

// The look of the action a view leads to (continue, review, preview, clean up, done): a push button
// filled with a colour, the accent by default, with a white label and room around it. Under the pointer
// the fill lightens and pressed it darkens; with the keyboard focus it has a ring in a tone of the window
// text; disabled, the fill fades. Whether the button also answers Return as a dialog's default is the
// owner's choice: looking prominent does not make it one.

#include <QColor>
#include <QPushButton>

#include <optional>

namespace tovra::app {

/// Gives `button` the prominent look in `tint` (the palette's accent when absent).
void makeProminent(QPushButton& button, std::optional<QColor> tint = std::nullopt);

}  // namespace tovra::app
