#include "app/model/FindingSearch.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

#include "TovraCore/engine/Localizer.hpp"
#include "app/model/BoundedQString.hpp"

namespace tovra::app {

namespace {

/// Whether the locale's language lower-cases "I" to a dotless "ı".
bool lowersIToDotless(const QLocale& locale) {
    return locale.language() == QLocale::Turkish || locale.language() == QLocale::Azerbaijani;
}

/// Plain ASCII folded without the round trip through ICU: most searched texts (paths, technical names)
/// are ASCII, and for them only "I" depends on the language. Absent for any other text.
std::optional<QString> foldedAscii(const QString& text, const QLocale& locale) {
    QString folded(text.size(), Qt::Uninitialized);
    const bool dotless = lowersIToDotless(locale);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80) {
            return std::nullopt;
        }
        if (c == u'I' && dotless) {
            folded[i] = QChar(0x0131);
        } else {
            folded[i] = QChar(c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c);
        }
    }
    return folded;
}

/// `text` in composed form (NFC), by ICU, whose composition takes time linear in the text where no
/// letter carries more than a few dozen marks (it puts each letter's marks in order by insertion). The
/// text itself where it is composed already.
QString composed(const QString& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* const nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return text;
    }
    // Read in place, not copied.
    const icu::UnicodeString source(false, reinterpret_cast<const char16_t*>(text.utf16()),
                                    static_cast<std::int32_t>(text.size()));
    if (nfc->isNormalized(source, status) || U_FAILURE(status)) {
        return text;
    }
    const icu::UnicodeString result = nfc->normalize(source, status);
    if (U_FAILURE(status)) {
        return text;
    }
    return QString(reinterpret_cast<const QChar*>(result.getBuffer()), result.length());
}

/// `utf8` cut to `limit` characters as the views cut it, then converted.
QString cutForSearch(std::string_view utf8, std::size_t limit) {
    return QString::fromStdString(boundedText(utf8, limit));
}

}  // namespace

QString foldedForSearch(const QString& text, const QLocale& locale) {
    if (auto folded = foldedAscii(text, locale)) {
        return *std::move(folded);
    }
    // No letter keeps more marks than the views show (a text longer than 2 GiB is read up to there).
    const QString cut = boundedText(text, std::numeric_limits<std::size_t>::max());
    // Lower-casing may decompose (an English "İ" becomes "i" and a combining dot), so compose again.
    return composed(locale.toLower(composed(cut)));
}

bool FindingSearch::matches(const Finding& finding, const QString& query, const QLocale& locale) {
    if (query.isEmpty()) {
        return true;
    }
    follow(locale);
    if (query != query_) {
        query_ = query;
        foldedQuery_ = foldedForSearch(query, locale);
    }
    const Texts& texts = textsOf(finding);
    return std::any_of(texts.begin(), texts.end(),
                       [this](const QString& text) { return text.contains(foldedQuery_); });
}

void FindingSearch::clear() {
    texts_.clear();
}

const FindingSearch::Texts& FindingSearch::textsOf(const Finding& finding) {
    const auto found = texts_.find(finding.id);
    if (found != texts_.end()) {
        return found->second;
    }
    // The texts as the views cut them: the title rendered from its parts cut first, so that a stored
    // megabyte is never rendered whole.
    const auto fold = [this](std::string_view text, std::size_t limit) {
        return foldedForSearch(cutForSearch(text, limit), locale_);
    };
    Texts texts{
        fold(Localizer::shared().string(withPartsCut(finding.title, kNameCharacters)), kNameCharacters),
        fold(finding.technicalName, kNameCharacters),
        fold(finding.owner.value_or(std::string{}), kNameCharacters),
        fold(finding.primaryPath().value_or(std::string{}), kValueCharacters)};
    return texts_.emplace(finding.id, std::move(texts)).first->second;
}

void FindingSearch::follow(const QLocale& locale) {
    const std::string language = Localizer::shared().language().value_or(std::string{});
    if (locale != locale_ || language != language_) {
        locale_ = locale;
        language_ = language;
        texts_.clear();
        query_.clear();
        foldedQuery_.clear();
    }
}

}  // namespace tovra::app
