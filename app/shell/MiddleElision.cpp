/*
 * Measures text by laying it out with QTextLayout in wrap-anywhere mode. A middle cut is found by
 * binary search over how many characters to keep, and each candidate is checked with that same
 * line count. middleElided hands the ends it finds to cutInPlace to build the final string.
 */
#include "app/shell/MiddleElision.hpp"

#include <QTextLayout>

#include "app/model/TextInPlace.hpp"

namespace tovra::app {

int wrappedLineCount(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    // The layout keeps making lines until the text is used up, and each line gets the width, so
    // the count is the number of lines at that width.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

QString joinedEnds(const QString& text, const ElidedEnds& ends) {
    return text.left(ends.head) + QStringLiteral("…") + text.right(ends.tail);
}

std::optional<ElidedEnds> middleElision(const QString& text, const QFont& font, int width, int lines) {
    // A width of zero or less, or a text that already fits, returns absent, and the text is shown
    // whole.
    if (width <= 0 || wrappedLineCount(text, font, width) <= lines) {
        return std::nullopt;
    }
    const auto ends = [&text](qsizetype kept) {
        // The odd character goes to the head: keeping 7 gives a head of 4 and a tail of 3.
        ElidedEnds result{(kept + 1) / 2, kept - (kept + 1) / 2};
        // Never split a surrogate pair.
        if (result.head > 0 && text[result.head - 1].isHighSurrogate()) {
            --result.head;
        }
        if (result.tail > 0 && text[text.size() - result.tail].isLowSurrogate()) {
            --result.tail;
        }
        return result;
    };
    // The most characters kept that still fit: found by halving.
    qsizetype fits = 0;
    qsizetype tooMany = text.size();
    // fits starts at 0 and is taken as fitting; tooMany starts at the full length, which was just
    // shown not to fit. Each pass halves the gap, so a 1000-character text needs about 10 layouts.
    while (tooMany - fits > 1) {
        const qsizetype kept = fits + (tooMany - fits) / 2;
        if (wrappedLineCount(joinedEnds(text, ends(kept)), font, width) <= lines) {
            fits = kept;
        } else {
            tooMany = kept;
        }
    }
    return ends(fits);
}

QString middleElided(const QString& text, const QFont& font, int width, int lines) {
    const auto ends = middleElision(text, font, width, lines);
    return ends ? cutInPlace(text, ends->head, u"…", ends->tail) : text;
}

}  // namespace tovra::app
