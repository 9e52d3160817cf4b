#pragma once

// Keeping each name of a shown path, and each piece of a name shown on its own (a finding's title, an
// owner, an item's name), in its place when a line is laid out from left to right (as every view lays out
// a line in English and Turkish).
//
// The bidirectional algorithm lets a right-to-left name carry its neighbours with it: in
// "~/projects/NAME/2024/node_modules", with NAME in Hebrew, the "/2024" joins the Hebrew run and is drawn
// left of it, so the path reads as the real, different folder "~/projects/2024/NAME/node_modules"; a file
// "NAME.2024" reads "2024.NAME"; and a line that begins with a Hebrew name is laid out from right to left
// as a whole, its brackets turned. Invisible marks placed in the shown text only keep each piece where it
// is read: a left-to-right mark on each side of every separator (and at the start, after any indent, so
// that the line is laid out from left to right), and a right-to-left mark on each side of a piece whose
// first strong letter is right to left, so that the piece reads as that letter's paragraph would, digits
// included ("NAME 2" reads "2 NAME" from the left, as Hebrew is written). The pieces are not changed.
//
// The marks are never from outside: every view shows an outside text's own bidirectional controls as
// U+FFFD first (`withBidiControlsShown`). They are added only where the text holds something a layout
// draws right to left, and what is copied of a shown text leaves them out (`withoutPlacingMarks`), as
// does what a screen reader is given. A view that cuts a placed text (elides it, or draws it line by line)
// cuts it with `partInPlace` or `cutInPlace`, so that no mark is parted from the piece it guards.

#include <QString>
#include <QStringView>

#include "TovraCore/platform/LocalizedText.hpp"

namespace tovra::app {

inline constexpr char16_t kLeftToRightMark = u'\u200E';
inline constexpr char16_t kRightToLeftMark = u'\u200F';

/// Whether `text` holds a character that a layout may draw from right to left: a right-to-left letter
/// or an Arabic digit.
[[nodiscard]] bool holdsRightToLeft(QStringView text);

/// `shown` (a text as a view shows it: cut, its bidirectional controls shown) with each piece between
/// `separators` kept in its place when laid out from left to right, by the marks described above. A "."
/// among the separators separates only where it does not stand between two digits ("2.5" is one
/// number). `shown` itself when it holds nothing that is drawn right to left.
[[nodiscard]] QString inPlace(const QString& shown, QStringView separators);

/// A shown path or name (`inPlace`): each name between "/" and each part of a name between "." (a file's
/// name and its extension) in its place.
[[nodiscard]] QString pathInPlace(const QString& shown);

/// A shown name standing alone (a file's, a project's, an owner's, a technical name) with its pieces in
/// place as a path's are (`pathInPlace`: "NAME.2024" and "2024.NAME" read differently, each in its own
/// order), and a left-to-right mark after it, so that what follows it (the next name of a list, the rest
/// of a title) neither joins it nor turns it around. `shown` itself when nothing in it is drawn right to
/// left.
[[nodiscard]] QString nameInPlace(const QString& shown);

/// A core text that puts names into the application's words (a finding's or an item's title: "NAME ·
/// node_modules", "Cache of NAME"), shown and cut as a name (`boundedName`), each name it puts in kept in
/// its place (`nameInPlace`) while its words stay where the layout puts them. A text whose key the
/// tables lack shows the key itself, which is then placed as a name too. Cut without counting the marks,
/// as `boundedLineInPlace` cuts. The text as `boundedName` shows it when nothing in it is drawn right to
/// left.
[[nodiscard]] QString titleInPlace(const LocalizedText& text);

/// The units `from`..`to` of `placed` (a text placed by the functions here) as a text of its own: a line
/// it wraps into, or an end that an elision keeps. Its marks are made whole: a right-to-left piece the
/// part cuts into is opened where the part starts inside it and closed where it ends inside it, and the
/// part begins and ends with a left-to-right mark, so that it is laid out from left to right and stays
/// apart from what is drawn after it. The part as it is when `placed` holds no mark.
[[nodiscard]] QString partInPlace(const QString& placed, qsizetype from, qsizetype to);

/// `placed` cut to its first `head` units, `ellipsis` and its last `tail` units (none for a text cut at
/// its end), each end whole (`partInPlace`). The ellipsis goes with the head: where the head ends inside
/// a right-to-left piece, it ends that piece, on the side where the piece is read to end. Without marks in
/// `placed`, the three put together.
[[nodiscard]] QString cutInPlace(const QString& placed, qsizetype head, QStringView ellipsis, qsizetype tail);

/// Whether `text` holds a mark that keeps pieces in place (U+200E or U+200F).
[[nodiscard]] bool holdsPlacingMarks(QStringView text);

/// Where the unit `read` of `placed` as read (its marks passed over) stands in `placed`; the size of
/// `placed` past its end.
[[nodiscard]] qsizetype placedIndex(QStringView placed, qsizetype read);

/// `text` without the marks that keep pieces in place (U+200E and U+200F): what a copy of a shown text
/// gives. The text itself (shared) when it holds none.
[[nodiscard]] QString withoutPlacingMarks(const QString& text);

/// A line put together from the application's words and texts already shown and placed (a sentence
/// that names a path), cut as a line (`kLineCharacters`) without counting the marks in it, and without
/// showing them as U+FFFD, as a second `boundedLine` would.
[[nodiscard]] QString boundedLineInPlace(const QString& text);

}  // namespace tovra::app
