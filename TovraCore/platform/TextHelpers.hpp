#pragma once

// Small helpers on texts and path texts, one home for every floor of the core and the application.
// Bytes are compared as bytes: nothing here knows about locales, and only `leadingCharacters` reads
// the text as UTF-8.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tovra {

/// A space, tab, line feed or carriage return: the white space of JSON and of a line of text.
[[nodiscard]] constexpr bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/// `text` without any of `characters` at either end; by default spaces, tabs and carriage returns
/// (the blanks around a line's content, a DOS line end included). Empty when nothing else is left.
[[nodiscard]] std::string_view trimmed(std::string_view text, std::string_view characters = " \t\r");

/// Whether `value` is one of `names`.
template <std::size_t N>
[[nodiscard]] constexpr bool contains(const std::array<std::string_view, N>& names, std::string_view value) {
    return std::find(names.begin(), names.end(), value) != names.end();
}

/// The first `count` user-perceived characters (grapheme clusters) of UTF-8 `text`; all of it when
/// shorter. How outside text is bounded before it is shown or stored: a cut never splits a character
/// from its combining marks, nor a flag or a joined emoji.
[[nodiscard]] std::string leadingCharacters(std::string_view text, std::size_t count);

/// `path` without its trailing slashes; "/" (and "//") stays "/", an empty path stays empty.
[[nodiscard]] std::string_view withoutTrailingSlashes(std::string_view path);

/// `path` with every run of slashes written as one and no trailing slash: how a folder given from
/// outside ($HOME, an XDG variable) is written once it is read. "/" stays "/", an empty path stays
/// empty, "." and ".." stay as they are and nothing is resolved.
[[nodiscard]] std::string withSingleSlashes(std::string_view path);

/// The path of `name` in `folder`: "folder/name", or "/name" when the folder is "/".
[[nodiscard]] std::string joinPath(std::string_view folder, std::string_view name);

/// The prefix of a plain absolute path made of its first `count` components ("/" for 0); the whole
/// path when it has fewer.
[[nodiscard]] std::string leadingComponents(std::string_view path, std::size_t count);

}  // namespace tovra
