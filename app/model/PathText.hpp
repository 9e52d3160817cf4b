#pragma once

// Paths as the application writes them for people and for the analysis service.
//
// The home folder may be named by more than one path: as $HOME gives it and, when that is or passes
// through a symbolic link, as it really lies (the scan names items by their real paths). Every function
// here takes all those forms (`AppModel::homeForms`) and writes any of them as "~".

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/platform/LocalizedText.hpp"

namespace tovra::app::PathText {

/// What follows the home folder in `path` when one of the `homes` is a whole leading path of it: ""
/// for the home folder itself, "/rest" for a path inside it; absent for any other path. With home
/// "/home/al", "/home/alice/x" is not inside it. Where two forms lead the path (one inside the other),
/// the longer one counts. Trailing slashes of the forms are ignored; an empty form, or "/", never
/// leads a path.
[[nodiscard]] std::optional<std::string_view> restAfterHome(std::string_view path,
                                                            const std::vector<std::string>& homes);

/// "~" for the home folder itself and "~/rest" for a path inside it (`restAfterHome`); any other path
/// unchanged.
[[nodiscard]] std::string abbreviatingHome(std::string_view path, const std::vector<std::string>& homes);
/// The same cut to `limit` characters (`boundedText`), reading no more of the path than the cut needs.
[[nodiscard]] std::string abbreviatingHome(std::string_view path, const std::vector<std::string>& homes,
                                           std::size_t limit);

/// A path as the views show it: from the home (`abbreviatingHome`), cut and shown as a value
/// (`boundedValue`), each of its names kept in its place whatever its letters (`pathInPlace`). For the
/// eye only: a copy or a stored text takes the path itself.
[[nodiscard]] QString shownPath(std::string_view path, const std::vector<std::string>& homes);
/// The same of a path shown in full, not from the home (the history names where an item was and went).
[[nodiscard]] QString shownWholePath(std::string_view path);

/// `text` (prose that may name paths: "Node project with a package.json at /home/al/app.") with every
/// occurrence of a form of the home folder that stands as a whole path written as "~". An occurrence
/// counts when nothing of a name comes before it (the text's start, a space, a slash, a quote, a
/// bracket, "=", ":" or ",") and it ends the path or goes on into it: the text's end, "/", a space, a
/// quote, a closing bracket, or ".", ",", ";", ":", "!", "?" that end a sentence (the text's end or a
/// space after them). So with home "/home/al", "/home/alice/x" and "/data/home/al/x" stay as they
/// are, and "file:///home/al/x" becomes "file://~/x". Where two forms start at one place, the longer
/// one that counts is written as "~".
[[nodiscard]] std::string abbreviatingHomeInText(std::string_view text,
                                                 const std::vector<std::string>& homes);
/// The same cut to `limit` characters (`boundedText`), the text cut before it is copied. A form of the
/// home folder is never shown in part: one that a cut falls inside is written "~" too. Where forms were
/// written "~", the text may end a little sooner than the whole text written and cut would.
[[nodiscard]] std::string abbreviatingHomeInText(std::string_view text, const std::vector<std::string>& homes,
                                                 std::size_t limit);

/// A core text shown as a line (`boundedLine`), each of its arguments that is a path written from the
/// home (`abbreviatingHome`) and with its names in their places (`pathInPlace`): the folders that
/// evidence, doubts and refusals name, shown like every other path. Each argument is cut before it is
/// copied.
[[nodiscard]] QString lineFromHome(const LocalizedText& text, const std::vector<std::string>& homes);
/// `lineFromHome` with each path in full: a refusal in the plan or the history names the folder as the
/// system names it.
[[nodiscard]] QString lineWithWholePaths(const LocalizedText& text);

}  // namespace tovra::app::PathText
