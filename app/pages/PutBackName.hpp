#pragma once

// The name a trashed item is put back under when its former place is taken: the name the user is
// offered, and what a name the user writes may not be. The name written is the one the dialog shows,
// so the offer is the real former name (its quotes and joined emoji kept, never cut for the view) but
// for what no one-line field can show as it is written: a control character is shown as U+FFFD, and a
// bidirectional control is left out, since it would make the field read another name than the one
// written ("thesis-final" + U+202E + "vkm.docx (restored)" reads "thesis-final(derotser) xcod.mkv").

#include <QString>

#include <cstddef>
#include <optional>

#include "TovraCore/execution/ExecutionReport.hpp"

namespace tovra::app {

/// The most bytes a name may take on the file systems of this platform (NAME_MAX).
inline constexpr std::size_t kMaxNameBytes = 255;

/// The longest extension (its dot included) a shortened name keeps.
inline constexpr std::size_t kMaxExtensionBytes = 17;

struct PutBackName {
    QString name;
    /// Whether the former name was shortened so that the whole fits in `kMaxNameBytes`.
    bool shortened = false;
    /// Whether bidirectional controls (`isBidiControl`) of the former name were left out.
    bool directionControlsLeftOut = false;

    friend bool operator==(const PutBackName&, const PutBackName&) = default;
};

/// "<former name> (restored)": the last component of the item's path (its technical name when it has
/// none), whole, each control character (`oneLine`) shown as U+FFFD and each bidirectional control left
/// out. When the whole takes more than
/// `kMaxNameBytes` bytes in UTF-8, the former name is cut after as many whole graphemes as fit (inside
/// the first only when that alone is too long), its extension kept when it has one of at most
/// `kMaxExtensionBytes` bytes without a blank. Reads no more of a long former name than the cut needs.
[[nodiscard]] PutBackName putBackName(const ItemResult& result);

/// What keeps a text from naming an item in a folder.
enum class NameFault {
    empty,
    /// "." or "..".
    dots,
    /// A "/".
    slash,
    /// A control character (`oneLine` would show it) or a lone surrogate: a one-line field cannot show
    /// it as it would be written.
    control,
    /// A bidirectional control (`isBidiControl`): the field would show the name turned around, or
    /// with a character that is written but not seen.
    direction,
    /// More than `kMaxNameBytes` bytes in UTF-8.
    tooLong,
};

/// The first fault of `name` in the order of `NameFault`; none for a name that can be written.
[[nodiscard]] std::optional<NameFault> nameFault(const QString& name);

/// The bytes of `text` in UTF-8 (a lone surrogate as the 3 bytes of U+FFFD).
[[nodiscard]] std::size_t utf8Bytes(QStringView text);

}  // namespace tovra::app
