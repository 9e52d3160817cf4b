/*
 * Builds the plain-text strings the browser shows for findings: titles, subtitles, display names,
 * owner lists, tooltips, category names and the count-and-size summary. Most functions read from a
 * `FindingNames` value that the caller supplies. For list views that value comes through a
 * `NamesOf` callback, one call per finding. Joined pieces use the " · " separator, and
 * `displayName` also splits a title on that same separator.
 */
#include "app/browser/FindingText.hpp"

#include <QStringList>
#include <QTextDocument>

#include "app/model/BoundedQString.hpp"
#include "app/model/L10n.hpp"
#include "app/model/SelectionRules.hpp"
#include "app/model/TextInPlace.hpp"
#include "app/shell/DiskFigures.hpp"

namespace tovra::app {
namespace {

// Shared by `subtitleText`, `itemsAndSize` and `displayName`. In `displayName` it locates the last
// part of a title, so changing it changes that split too.
const QString kSeparator = QStringLiteral(" · ");

// Uses a linear `contains` check, which stays cheap because `ownerList` stops collecting at four
// entries.
void appendDistinct(QStringList& list, const QString& text) {
    if (!list.contains(text)) {
        list.push_back(text);
    }
}

}  // namespace

QString copiedLocation(std::string_view location) {
    // The size is passed explicitly because a `string_view` need not be null-terminated.
    return oneLine(QString::fromUtf8(location.data(), static_cast<qsizetype>(location.size())));
}

QString titleText(const Finding& finding) {
    return titleInPlace(finding.title);
}

QString technicalNameText(const Finding& finding) {
    return nameInPlace(boundedName(finding.technicalName));
}

QString subtitleText(const Finding& finding, const FindingNames& names) {
    QString subtitle = names.technicalName;
    // The check compares the raw `Finding` fields, not the placed names. An owner equal to the
    // technical name is dropped even when `names.owner` is set.
    if (names.owner && finding.owner != finding.technicalName) {
        subtitle += kSeparator + *names.owner;
    }
    return subtitle;
}

QString displayName(const FindingNames& names) {
    const QString& name = names.technicalName;
    const QString read = withoutPlacingMarks(name);
    const bool digest = read.startsWith(QStringLiteral("sha256:"));
    // Length and dash count are taken from the text without placing marks, so the marks cannot
    // push a 36-character UUID past 36. For example, "sha256:ab…" counts as a digest, and any 36
    // characters with four '-' count as UUID-shaped.
    const bool uuidShaped = read.size() == 36 && read.count(QLatin1Char('-')) == 4;
    if (!digest && !uuidShaped) {
        return name;
    }
    const qsizetype last = names.title.lastIndexOf(kSeparator);
    // For a title of "Image · foo", `last` is 5 and the slice starts at 5 + 3 = 8, giving "foo". A
    // title with no separator is returned whole.
    return last < 0 ? names.title : partInPlace(names.title, last + kSeparator.size(), names.title.size());
}

QString ownerList(const FindingRefs& items, const NamesOf& namesOf) {
    // Four distinct entries are enough: three are shown, a fourth adds the ellipsis.
    constexpr qsizetype kEnough = 4;
    QStringList entries;
    for (const Finding* finding : items) {
        if (const std::optional<QString> owner = namesOf(*finding).owner) {
            appendDistinct(entries, *owner);
            if (entries.size() == kEnough) {
                break;
            }
        }
    }
    // Example: three items that share one owner leave one entry. The owners are then discarded and
    // distinct display names are listed instead, so the items can be told apart.
    if (items.size() >= 2 && entries.size() < 2) {
        entries.clear();
        for (const Finding* finding : items) {
            appendDistinct(entries, displayName(namesOf(*finding)));
            if (entries.size() == kEnough) {
                break;
            }
        }
    }
    // With four entries, only three are joined, followed by " …". With three or fewer, all are
    // joined and nothing is appended.
    QString joined = entries.mid(0, 3).join(QStringLiteral(", "));
    if (entries.size() > 3) {
        joined += QStringLiteral(" …");
    }
    return joined;
}

QString plainToolTip(const QString& text) {
    // `mightBeRichText` is Qt's heuristic check. Only text that it flags gets escaped and wrapped.
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    return QStringLiteral("<qt style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</qt>");
}

QString categoryName(FindingCategory category) {
    const std::string_view stored = storedText(category);
    return L10n::text(QStringLiteral("category.") +
                      QString::fromLatin1(stored.data(), static_cast<qsizetype>(stored.size())));
}

QString itemsAndSize(const FindingRefs& items) {
    // The count is the number of refs, and the bytes are summed by `totalOf` over each finding's
    // on-disk size.
    return itemsAndSize(static_cast<std::int64_t>(items.size()),
                        totalOf(items, [](const Finding& finding) { return onDiskBytes(finding); }));
}

QString itemsAndSize(std::int64_t count, std::int64_t bytes) {
    return L10n::plural(QStringLiteral("summary.items"), count) + kSeparator + byteText(bytes);
}

}  // namespace tovra::app
