#pragma once

// The search field's test of a finding: whether the query occurs in the finding's title (as the user
// sees it), technical name, owner or primary path, ignoring letter case under the rules of the app's
// locale (Turkish dotted and dotless i included) but not accents. Texts and query are compared in
// Unicode composed form, so a name stored decomposed ("e" + combining acute) matches a typed "é".

#include <QLocale>
#include <QString>

#include <array>
#include <string>
#include <unordered_map>

#include "TovraCore/model/Finding.hpp"

namespace tovra::app {

/// `text` composed (NFC) and lower-cased under `locale`: the form in which search compares texts.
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
