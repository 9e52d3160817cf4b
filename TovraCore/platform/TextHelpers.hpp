#pragma once

// Small helpers on texts and path texts, one home for every floor of the core and the application.
// Bytes are compared as bytes: nothing here knows about locales, and only `boundedText` reads the text
// as Unicode.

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

/// At most how many characters join one first character in a text cut by `boundedText`: the bound of
/// combining marks on one letter that stream-safe Unicode text keeps.
inline constexpr std::size_t kMaxJoinedCharacters = 30;

/// How outside text (a file name, a tool's output, a stored text) is cut before it is shown or stored,
/// so that its layout is cheap and its start says what it is. Two bounds, in this order:
///
/// - Each grapheme (a letter and its combining marks, a flag, a joined emoji) keeps its first character
///   and at most `kMaxJoinedCharacters` of the characters that join it; a "…" stands where the others
///   were, and the text goes on after it.
/// - A text that then has more than `limit` characters (code points, the "…" counted) ends in "…" after
///   as many whole graphemes as fit in `limit - 1`; only a first grapheme longer than that is cut inside.
///   A `limit` of 0 gives "…" for any text that is not empty.
///
/// So the result never has more than `limit` characters, and cutting it again changes nothing. The text
/// is read as far as the cut needs, and to the end of any grapheme whose characters it drops (however
/// long), in time linear in what it reads (`GraphemeBreaks`: a few table look-ups a character): a dropped
/// run that repeats one character or a short stretch (a mark, a joined emoji) is passed over as fast as
/// memory compares, a varied run of one or two blocks' marks about as fast, any other in a few
/// milliseconds a million characters. UTF-8: each malformed sequence counts as one character and stays
/// as it is; UTF-16: so does a lone surrogate. A text of 2 GiB or more is read up to there.
[[nodiscard]] std::string boundedText(std::string_view utf8, std::size_t limit);
[[nodiscard]] std::u16string boundedText(std::u16string_view utf16, std::size_t limit);

/// `path` without its trailing slashes; "/" (and "//") stays "/", an empty path stays empty.
[[nodiscard]] std::string_view withoutTrailingSlashes(std::string_view path);

/// `path` with every run of slashes written as one and no trailing slash: how a folder given from
/// outside ($HOME, an XDG variable) is written once it is read. "/" stays "/", an empty path stays
/// empty, "." and ".." stay as they are and nothing is resolved.
[[nodiscard]] std::string withSingleSlashes(std::string_view path);

/// The path of `name` in `folder`: "folder/name", or "/name" when the folder is "/".
[[nodiscard]] std::string joinPath(std::string_view folder, std::string_view name);

/// Whether `path` lies below `folder`, not being the folder itself: it goes on after the folder's text with
/// a "/" ("/home/alice" is not below "/home/al"). Everything absolute but "/" lies below "/". Texts only:
/// nothing is resolved.
[[nodiscard]] bool isBelow(std::string_view path, std::string_view folder);

/// Whether `path` is `folder` or lies below it (`isBelow`).
[[nodiscard]] bool isAtOrBelow(std::string_view path, std::string_view folder);

/// The prefix of a plain absolute path made of its first `count` components ("/" for 0); the whole
/// path when it has fewer.
[[nodiscard]] std::string leadingComponents(std::string_view path, std::size_t count);

}  // namespace tovra
