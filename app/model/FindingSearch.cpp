#include "app/model/FindingSearch.hpp"

#include <algorithm>
#include <optional>

#include "TovraCore/engine/Localizer.hpp"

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

}  // namespace

QString foldedForSearch(const QString& text, const QLocale& locale) {
    if (auto folded = foldedAscii(text, locale)) {
        return *std::move(folded);
    }
    // Lower-casing may decompose (an English "İ" becomes "i" and a combining dot), so compose again.
    return locale.toLower(text.normalized(QString::NormalizationForm_C))
        .normalized(QString::NormalizationForm_C);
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
    const auto fold = [this](const std::string& text) {
        return foldedForSearch(QString::fromStdString(text), locale_);
    };
    Texts texts{fold(Localizer::shared().string(finding.title)), fold(finding.technicalName),
                fold(finding.owner.value_or(std::string{})),
                fold(finding.primaryPath().value_or(std::string{}))};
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
