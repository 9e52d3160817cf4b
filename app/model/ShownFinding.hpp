#pragma once

// A finding as the views take it. Its texts come from file names, tool output and stored files and may
// be megabytes each, while a view shows at most a few thousand characters of any: the pages' lists, the
// inspector and the analysis card copy a finding, so they take it with its texts cut once, and a copy
// then costs the same whatever the stored texts hold.

#include <cstddef>
#include <string>
#include <string_view>

#include "TovraCore/model/Finding.hpp"
#include "app/model/BoundedQString.hpp"

namespace tovra::app {

/// Room for a form of the home folder (a path of at most 4,095 bytes) that a view writes as "~" before it
/// cuts a text.
inline constexpr std::size_t kHomeFormCharacters = 4096;

/// How many characters of each text a shown finding keeps: whatever a view does to a text (cut it to a
/// name, a line or a value, a core text part by part, with a form of the home written as "~"), the cut
/// text then reads as the whole one would.
inline constexpr std::size_t kShownCharacters = kValueCharacters + 2 * kPartLookahead + kHomeFormCharacters;

/// `text` as a view keeps it: as it is when it has at most `kShownCharacters` bytes, else cut to that many
/// characters (`boundedText`).
[[nodiscard]] std::string shownText(std::string_view text);

/// `finding` with every text that comes from outside and is only shown (title, technical name, owner,
/// reasons, evidence, doubts, detail rows, notes, rule and adapter ids) cut to `kShownCharacters`
/// (`boundedText`; a core text key and argument by argument), and everything the model acts on whole:
/// its id, the ids it points to, its targets, its owner's folder and its figures. A text that has at most
/// that many bytes is copied as it is. Every list of findings the model hands to the views holds these.
[[nodiscard]] Finding shownFinding(const Finding& finding);

}  // namespace tovra::app
