#pragma once

// `boundedText` for a QString, and the one cut of each kind of outside text the views show: a finding's
// or a session's texts come from file names, tool output and stored files, and one very long word of
// them, or one letter with thousands of combining marks, must not stall the window (a text layout
// breaks one long word in time that grows far faster than the word). Every view cuts such a text with
// one of these before any label or painter lays it out.
//
// Each keeps the start of its text: a name's start tells what it is (a file's name, a digest's kind), a
// sentence's start says what it reports, and a path's start says where it lies. Texts given as bytes or
// as a core text are cut before they are converted or rendered, so a megabyte is never copied whole.
// The cut is the core's (`tovra::boundedText`), the same for the application's texts and the core's.
//
// Each also shows the bidirectional controls of its text as U+FFFD (`withBidiControlsShown`), so that
// a name cannot reorder itself or what stands beside it: "thesis-final" + U+202E + "vkm.docx" would
// read "thesis-finalxcod.mkv", and a folder's override would turn the rest of its path around.
// Right-to-left letters stay as they are and read right to left inside their name.

#include <QString>

#include <functional>
#include <string>

#include <cstddef>
#include <string_view>

#include "TovraCore/platform/LocalizedText.hpp"
#include "TovraCore/platform/TextHelpers.hpp"

namespace tovra::app {

using tovra::boundedText;

/// `text` cut by the core's rules (`tovra::boundedText`): at most `kMaxJoinedCharacters` characters
/// joined to one, "…" where others were; at most `limit` characters (code points), cut between
/// graphemes and ending in "…" where cut. The text itself (shared, not copied) when nothing is cut.
[[nodiscard]] QString boundedText(const QString& text, std::size_t limit);

/// Whether `unit` is a bidirectional control: one of the embeddings, overrides and isolates
/// U+202A-U+202E and U+2066-U+2069, and the marks U+200E, U+200F and U+061C (every character of
/// Unicode's Bidi_Control property). Each is one unit of the basic plane.
[[nodiscard]] bool isBidiControl(char16_t unit);

/// `text` with every bidirectional control (the embeddings, overrides and isolates U+202A-U+202E and
/// U+2066-U+2069, and the marks U+200E, U+200F and U+061C) shown as U+FFFD, one for one, so positions
/// in it are positions in `text`. The text itself (shared, not copied) when it holds none.
[[nodiscard]] QString withBidiControlsShown(const QString& text);

/// `text` with every control character (C0, DEL, C1, and the line and paragraph separators) replaced by
/// U+FFFD. Bidirectional controls are left to the cut of each kind of text, which shows them
/// (`boundedName`, `boundedLine`, `boundedValue`).
[[nodiscard]] QString oneLine(const QString& text);

/// How many characters past a limit the parts of a text are kept when each is cut before they are put
/// together (a core text's key and arguments): enough that the whole, cut, reads as the whole text cut
/// (a grapheme keeps at most `kMaxJoinedCharacters` + 1 characters, and a "…" may follow it).
inline constexpr std::size_t kPartLookahead = kMaxJoinedCharacters + 2;

/// How one argument of a core text is cut before it is put in: the argument and how many characters it
/// may keep.
using ArgumentCut = std::function<std::string(std::string_view argument, std::size_t limit)>;

/// `text` with its key and each of its arguments cut `kPartLookahead` characters past `limit`, each
/// argument by `cutArgument` (`boundedText` when empty): rendered and cut to `limit`, it reads as the
/// whole text rendered and cut, so a core text is never rendered whole (each part can only add to it).
[[nodiscard]] LocalizedText withPartsCut(const LocalizedText& text, std::size_t limit,
                                         const ArgumentCut& cutArgument = {});

/// How long each kind of outside text may be.
inline constexpr std::size_t kNameCharacters = 1000;
/// A path the system can name (at most 4,095 bytes) is never cut.
inline constexpr std::size_t kLineCharacters = 4096;
inline constexpr std::size_t kValueCharacters = 4096;

/// A title or a name: a finding's title, technical name or owner, an item's title, an id.
[[nodiscard]] QString boundedName(const QString& text);
[[nodiscard]] QString boundedName(std::string_view utf8);
/// A core text in the core's language, cut as a name.
[[nodiscard]] QString boundedName(const LocalizedText& text);

/// A line of text: a reason, an evidence line, an uncertainty, a consequence, a note, an issue.
[[nodiscard]] QString boundedLine(const QString& text);
[[nodiscard]] QString boundedLine(std::string_view utf8);
/// A core text in the core's language, cut as a line.
[[nodiscard]] QString boundedLine(const LocalizedText& text);

/// A value: a detail's value, a path.
[[nodiscard]] QString boundedValue(const QString& text);
[[nodiscard]] QString boundedValue(std::string_view utf8);

}  // namespace tovra::app
