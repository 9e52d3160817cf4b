#pragma once

// The named colours of the views. Each named tint has one fixed colour for light and one for dark
// appearance; the tones (accent, secondary, tertiary) follow the palette instead, so they stay readable
// on whatever window colour the palette has.

#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <QString>

#include "TovraCore/model/StoredEnum.hpp"
#include "app/shell/Appearance.hpp"

namespace tovra::app {

enum class NamedTint {
    red,
    orange,
    yellow,
    green,
    mint,
    teal,
    cyan,
    blue,
    indigo,
    purple,
    pink,
    brown,
    gray
};

/// The fixed colour of a named tint in a scheme.
[[nodiscard]] QColor tintColor(NamedTint tint, ColorScheme scheme);

/// The colour of a named tint for the scheme of `palette`.
[[nodiscard]] QColor tintColor(NamedTint tint, const QPalette& palette = QGuiApplication::palette());

/// The palette's highlight colour.
[[nodiscard]] QColor accentColor(const QPalette& palette = QGuiApplication::palette());

/// Window text at 55% opacity: captions and figures beside a title.
[[nodiscard]] QColor secondaryColor(const QPalette& palette = QGuiApplication::palette());

/// Window text at 30% opacity: the faintest marks.
[[nodiscard]] QColor tertiaryColor(const QPalette& palette = QGuiApplication::palette());

/// `color` with its opacity multiplied by `opacity` (0 to 1).
[[nodiscard]] QColor withOpacity(QColor color, qreal opacity);

/// `color` as a style sheet writes it: "rgba(red,green,blue,alpha)", each from 0 to 255.
[[nodiscard]] QString cssColor(const QColor& color);

}  // namespace tovra::app

namespace tovra {
template <>
struct EnumTexts<app::NamedTint> {
    static constexpr std::array<std::string_view, 13> texts{"red",  "orange", "yellow", "green",  "mint",
                                                            "teal", "cyan",   "blue",   "indigo", "purple",
                                                            "pink", "brown",  "gray"};
};
}  // namespace tovra
