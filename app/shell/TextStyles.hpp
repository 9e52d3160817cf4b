#pragma once

// The text styles of the views. Each is the application font scaled by a fixed ratio, so a desktop
// that enlarges its font enlarges every style with it.

#include <QFont>
#include <QGuiApplication>

#include <optional>

#include "TovraCore/model/StoredEnum.hpp"

namespace tovra::app {

enum class TextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption,
    caption2,
};

/// The size of a style relative to the application font (body is 1).
[[nodiscard]] qreal textScale(TextStyle style);

/// The font of a style: `base` scaled by `textScale`, at `weight`, or at the style's own weight
/// (semibold for headline, normal for the others) when none is given.
[[nodiscard]] QFont textFont(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt,
                             const QFont& base = QGuiApplication::font());

}  // namespace tovra::app

namespace tovra {
template <>
struct EnumTexts<app::TextStyle> {
    static constexpr std::array<std::string_view, 11> texts{"largeTitle", "title",   "title2",  "title3",
                                                            "headline",   "body",    "callout", "subheadline",
                                                            "footnote",   "caption", "caption2"};
};
}  // namespace tovra
