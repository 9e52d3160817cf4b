#pragma once

// The symbol and colour of each finding category, shared by every view that shows a category.

#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <QString>

#include "TovraCore/model/Enumerations.hpp"

namespace tovra::app {

/// The category's symbol name (see SymbolIcons).
[[nodiscard]] QString symbolName(FindingCategory category);

/// The category's colour: a named tint in the palette's scheme, or one of three fixed sRGB colours.
[[nodiscard]] QColor tint(FindingCategory category, const QPalette& palette = QGuiApplication::palette());

}  // namespace tovra::app
