#include "app/pages/PutBackName.hpp"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <string_view>

#include "app/model/BoundedQString.hpp"

namespace tovra::app {
namespace {

/// What follows the former name. Kept whole whenever the name is shortened.
QString restoredSuffix() {
    return QStringLiteral(" (restored)");
}

/// The last component of the item's path, else its technical name.
std::string_view formerName(const ItemResult& result) {
    const std::string_view path =
        result.item.target.path ? std::string_view(*result.item.target.path) : result.item.technicalName;
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

/// The extension of `name` from its last dot, when the name does not start there and the extension is
/// short and holds no blank; empty otherwise.
std::string_view extensionOf(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot < 2 ||
        name.size() - dot > kMaxExtensionBytes) {
        return {};
    }
    const std::string_view extension = name.substr(dot);
    return extension.find_first_of(" \t") == std::string_view::npos ? extension : std::string_view{};
}

/// `utf8` as the name field shows it: each control character as U+FFFD, each bidirectional control
/// left out (`leftOut` then set).
QString shown(std::string_view utf8, bool& leftOut) {
    QString text = oneLine(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    const qsizetype read = text.size();
    text.removeIf([](QChar unit) { return isBidiControl(unit.unicode()); });
    leftOut = leftOut || text.size() != read;
    return text;
}

/// The start of `utf8` that holds every character starting in its first `bytes` bytes, and no part of a
/// character: enough to tell where a grapheme ends within those bytes.
std::string_view startHolding(std::string_view utf8, std::size_t bytes) {
    // A character takes at most four bytes.
    std::size_t end = bytes + 4;
    if (end >= utf8.size()) {
        return utf8;
    }
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) {
        --end;
    }
    return utf8.substr(0, end);
}

/// The longest start of `text` of at most `budget` bytes in UTF-8 that ends between graphemes; when the
/// first grapheme alone is longer, the longest that ends between characters.
QString cutToBytes(const QString& text, std::size_t budget) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype cut = 0;
    std::size_t bytes = 0;
    for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
        bytes += utf8Bytes(QStringView(text).mid(cut, next - cut));
        if (bytes > budget) {
            break;
        }
        cut = next;
    }
    if (cut == 0) {
        bytes = 0;
        while (cut < text.size()) {
            const qsizetype width =
                text.at(cut).isHighSurrogate() && cut + 1 < text.size() && text.at(cut + 1).isLowSurrogate()
                    ? 2
                    : 1;
            bytes += utf8Bytes(QStringView(text).mid(cut, width));
            if (bytes > budget) {
                break;
            }
            cut += width;
        }
    }
    return text.left(cut);
}

}  // namespace

std::size_t utf8Bytes(QStringView text) {
    std::size_t bytes = 0;
    for (qsizetype n = 0; n < text.size(); ++n) {
        const char16_t unit = text.at(n).unicode();
        if (unit < 0x80) {
            bytes += 1;
        } else if (unit < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(unit) && n + 1 < text.size() && text.at(n + 1).isLowSurrogate()) {
            bytes += 4;
            ++n;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

PutBackName putBackName(const ItemResult& result) {
    const std::string_view former = formerName(result);
    const QString suffix = restoredSuffix();
    const std::size_t room = kMaxNameBytes - utf8Bytes(suffix);
    // Shown, a name takes fewer bytes than it has only by the controls left out of it: only one that has
    // at most the limit is read whole.
    if (former.size() <= kMaxNameBytes) {
        bool leftOut = false;
        const QString whole = shown(former, leftOut);
        if (utf8Bytes(whole) <= room) {
            return {whole + suffix, false, leftOut};
        }
    }
    bool leftOut = false;
    const std::string_view extension = extensionOf(former);
    const QString shownExtension = shown(extension, leftOut);
    const std::size_t budget = room - utf8Bytes(shownExtension);
    const std::string_view stem = former.substr(0, former.size() - extension.size());
    const QString kept = cutToBytes(shown(startHolding(stem, budget), leftOut), budget);
    return {kept + shownExtension + suffix, true, leftOut};
}

std::optional<NameFault> nameFault(const QString& name) {
    if (name.isEmpty()) {
        return NameFault::empty;
    }
    if (name == QStringLiteral(".") || name == QStringLiteral("..")) {
        return NameFault::dots;
    }
    if (name.contains(QLatin1Char('/'))) {
        return NameFault::slash;
    }
    if (oneLine(name) != name) {
        return NameFault::control;
    }
    if (std::any_of(name.begin(), name.end(), [](QChar unit) { return isBidiControl(unit.unicode()); })) {
        return NameFault::direction;
    }
    if (utf8Bytes(name) > kMaxNameBytes) {
        return NameFault::tooLong;
    }
    return std::nullopt;
}

}  // namespace tovra::app
