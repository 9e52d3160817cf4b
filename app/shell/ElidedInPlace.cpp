#include "app/shell/ElidedInPlace.hpp"

#include <algorithm>

#include "app/model/TextInPlace.hpp"

namespace tovra::app {
namespace {

/// How many units `a` and `b` have in common at their start.
qsizetype commonHead(QStringView a, QStringView b) {
    const auto [end, other] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return end - a.begin();
}

/// How many units `a` and `b` have in common at their end.
qsizetype commonTail(QStringView a, QStringView b) {
    const auto [end, other] = std::mismatch(a.rbegin(), a.rend(), b.rbegin(), b.rend());
    return end - a.rbegin();
}

}  // namespace

QString elidedInPlace(const QString& text, const QFontMetrics& metrics, Qt::TextElideMode mode, int width) {
    if (!holdsPlacingMarks(text)) {
        return metrics.elidedText(text, mode, width);
    }
    // The marks take no room: the text as read is cut where the text would be.
    const QString read = withoutPlacingMarks(text);
    const QString elided = metrics.elidedText(read, mode, width);
    if (elided == read) {
        return text;
    }
    if (elided.isEmpty()) {
        return elided;
    }
    // The cut is the read text's head, an ellipsis (with joiners where a letter joins it), and its tail.
    const qsizetype head = std::min(commonHead(elided, read), elided.size() - 1);
    const qsizetype tail =
        std::min(commonTail(QStringView(elided).sliced(head), QStringView(read).sliced(head)),
                 elided.size() - head - 1);
    const QStringView ellipsis = QStringView(elided).sliced(head, elided.size() - head - tail);
    const qsizetype tailStart = placedIndex(text, read.size() - tail);
    return cutInPlace(text, placedIndex(text, head - 1) + (head > 0 ? 1 : 0), ellipsis,
                      tail > 0 ? text.size() - tailStart : 0);
}

}  // namespace tovra::app
