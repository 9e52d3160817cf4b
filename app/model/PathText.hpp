#pragma once

// Paths as the application writes them for people and for the analysis service.

#include <string>
#include <string_view>

namespace tovra::app::PathText {

/// "~" for the home folder itself and "~/rest" for a path inside it; any other path unchanged. The home
/// folder counts only as a whole leading path: with home "/home/al", "/home/alice/x" stays as it is.
/// Trailing slashes of `home` are ignored; an empty home, or "/", abbreviates nothing.
[[nodiscard]] std::string abbreviatingHome(std::string_view path, std::string_view home);

}  // namespace tovra::app::PathText
