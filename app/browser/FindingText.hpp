#pragma once

// The texts the browser shows of findings. Titles, names, owners and paths come from outside (file
// names, tool output): they are only ever drawn as plain text, cut to a name's length (`boundedName`),
// and one-line texts show control characters (line breaks included) as U+FFFD so a name cannot break or
// fake a line. Each name is shown with its pieces in place (`titleInPlace`, `nameInPlace`), so that a
// right-to-left name neither reads as another nor carries its neighbours with it; a copy, a screen
// reader and the search take it without the marks. The lists take a finding's names cut and placed once
// per session (`AppModel::namesOf`).

#include <QString>

#include <functional>
#include <string_view>
#include <vector>

#include "TovraCore/engine/Ranking.hpp"
#include "TovraCore/model/Finding.hpp"
#include "app/browser/FindingRefs.hpp"
#include "app/model/BoundedQString.hpp"
#include "app/model/FindingNames.hpp"

namespace tovra::app {

/// A location (a path, else a Docker id or a technical name) as it goes to the clipboard: whole, as the
/// system names it (not from the home, not cut, its bidirectional controls kept), so that a pasted path
/// exists; only its control characters are shown as U+FFFD (`oneLine`), so that a pasted line break
/// cannot run a command. A path holding one is copied as a path that does not exist.
[[nodiscard]] QString copiedLocation(std::string_view location);

/// The finding's title in the core's language, the names it puts in kept in place (`titleInPlace`).
[[nodiscard]] QString titleText(const Finding& finding);

/// The technical name, its pieces in place (`nameInPlace`).
[[nodiscard]] QString technicalNameText(const Finding& finding);

/// Where a list takes the names of its findings from: the model (`AppModel::namesOf`), or
/// `findingNames`.
using NamesOf = std::function<FindingNames(const Finding&)>;

/// The technical name, and " · " and the owner when there is one that differs from it; of `finding`,
/// whose names are `names`.
[[nodiscard]] QString subtitleText(const Finding& finding, const FindingNames& names);

/// The technical name, except for a digest ("sha256:…") or a UUID-shaped name (36 characters, four
/// "-"): then the last " · " part of the title.
[[nodiscard]] QString displayName(const FindingNames& names);

/// A block's owners: the distinct owners in item order, or, for two or more items with fewer than two
/// distinct owners, the distinct display names; the first three joined by ", ", and " …" when there are
/// more. Each is placed on its own (`FindingNames`), so that no owner joins its neighbour across a comma.
[[nodiscard]] QString ownerList(const FindingRefs& items, const NamesOf& namesOf);

/// A tooltip that shows `text` as it is. Qt reads a tooltip that looks like markup as rich text, so such
/// a text is escaped inside a rich-text wrapper; any other stays as it is.
[[nodiscard]] QString plainToolTip(const QString& text);

/// The app's text of "category." + the stored text.
[[nodiscard]] QString categoryName(FindingCategory category);

/// The text of `stem`.one / `stem`.other for the number of items, " · ", and the byte text of the
/// items' on-disk total (nested findings counted once): the summary beside a list's title.
[[nodiscard]] QString itemsAndSize(const FindingRefs& items);
/// The same summary of `count` items whose on-disk total is `bytes`.
[[nodiscard]] QString itemsAndSize(std::int64_t count, std::int64_t bytes);

}  // namespace tovra::app
