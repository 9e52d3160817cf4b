#pragma once

// Paths as the application writes them for people and for the analysis service.

#include <string>
#include <string_view>

namespace tovra::app::PathText {

/// "~" for the home folder itself and "~/rest" for a path inside it; any other path unchanged. The home
/// folder counts only as a whole leading path: with home "/home/al", "/home/alice/x" stays as it is.
/// Trailing slashes of `home` are ignored; an empty home, or "/", abbreviates nothing.
[[nodiscard]] std::string abbreviatingHome(std::string_view path, std::string_view home);

/// `text` (prose that may name paths: "Node project with a package.json at /home/al/app.") with every
/// occurrence of the home folder that stands as a whole path written as "~". An occurrence counts when
/// nothing of a name comes before it (the text's start, a space, a slash, a quote, a bracket, "=", ":"
/// or ",") and it ends the path or goes on into it: the text's end, "/", a space, a quote, a closing
/// bracket, or ".", ",", ";", ":", "!", "?" that end a sentence (the text's end or a space after them).
/// So with home "/home/al", "/home/alice/x" and "/data/home/al/x" stay as they are, and
/// "file:///home/al/x" becomes "file://~/x". The home folder's trailing slashes are ignored; an empty
/// home, or "/", changes nothing.
[[nodiscard]] std::string abbreviatingHomeInText(std::string_view text, std::string_view home);

}  // namespace tovra::app::PathText
