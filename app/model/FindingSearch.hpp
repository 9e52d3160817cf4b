#pragma once

// The search field's test of a finding: whether the query occurs in the finding's title (as the user
// sees it), technical name, owner or primary path, ignoring letter case under the rules of the app's
// locale (Turkish dotted and dotless i included) but not accents. Texts and query are compared in
// Unicode composed form, so a name stored decomposed ("e" + combining acute) matches a typed "é".
//
// The texts compared are those the views show, cut as they cut them: at most 1,000 characters of a
// title, technical name or owner and 4,096 of a path, and at most 30 marks on a letter. So each is
// folded in time linear in its length however its marks are ordered (composing puts the marks on a
// letter in order, which takes time growing with the square of their number), and a keystroke compares
// a few kilobytes of each finding at most.

#include <QLocale>
#include <QString>

#include <array>
#include <string>
#include <unordered_map>

#include "TovraCore/model/Finding.hpp"

namespace tovra::app {

/// `text` as search compares it: each grapheme cut as the views cut it (its first character and at most
/// `kMaxJoinedCharacters` joined ones, "…" for the others), composed (NFC) and lower-cased under
/// `locale`. Takes time linear in the length of `text`.
[[nodiscard]] QString foldedForSearch(const QString& text, const QLocale& locale);

/// The searchable texts of one session, folded once per finding and kept until `clear`, or until the
/// locale or the core's language changes (a finding's title is rendered in that language). Belongs to
/// the main thread.
class FindingSearch {
public:
    /// True for an empty query; otherwise whether the folded query occurs in one of the finding's
    /// folded texts. The query is not trimmed: spaces count.
    [[nodiscard]] bool matches(const Finding& finding, const QString& query, const QLocale& locale);

    /// Forgets every folded text (the session changed).
    void clear();

private:
    using Texts = std::array<QString, 4>;

    /// The folded texts of `finding`, made on first use.
    const Texts& textsOf(const Finding& finding);
    /// Drops what was folded under another locale or core language.
    void follow(const QLocale& locale);

    QLocale locale_;
    std::string language_;
    std::unordered_map<std::string, Texts> texts_;
    QString query_;
    QString foldedQuery_;
};

}  // namespace tovra::app
