#pragma once

// Light and dark appearance of the application: the two Fusion palettes and how to tell them apart.

#include <QPalette>

#include "TovraCore/model/StoredEnum.hpp"

namespace tovra::app {

enum class ColorScheme { light, dark };

/// The Fusion palette of a scheme: Fusion's own for light, a dark one of the same roles for dark.
[[nodiscard]] QPalette palette(ColorScheme scheme);

/// Dark when the palette's window colour is darker than mid-grey, so that a palette set by the
/// desktop's own theme is read the same way.
[[nodiscard]] ColorScheme colorScheme(const QPalette& palette);

}  // namespace tovra::app

namespace tovra {
template <>
struct EnumTexts<app::ColorScheme> {
    static constexpr std::array<std::string_view, 2> texts{"light", "dark"};
};
}  // namespace tovra
