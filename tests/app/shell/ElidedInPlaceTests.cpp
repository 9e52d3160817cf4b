// Cutting a text whose names are kept in place: the cut is the one the text as read would get, and what
// is left is drawn piece by piece where it is read, a cut piece closed where the "…" ends it.

#include <QFontMetricsF>
#include <gtest/gtest.h>

#include <cmath>

#include "app/model/TextInPlace.hpp"
#include "app/shell/ElidedInPlace.hpp"
#include "app/shell/ElidedLabel.hpp"
#include "app/shell/MiddleElision.hpp"
#include "app/shell/TextStyles.hpp"
#include "tests/app/support/views/ReadingOrder.hpp"

namespace tovra::app {
namespace {

const QString kHebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
/// The Hebrew word as the eye reads it off a line from left to right.
const QString kHebrewDrawn = QStringLiteral("\u05DD\u05D5\u05DC\u05E9");

/// How wide a cut keeps exactly the first `head` and last `tail` units of `read` (one grapheme each)
/// around an ellipsis: a text layout's elision keeps graphemes while they fit.
int widthKeeping(const QString& read, const QFont& font, qsizetype head, qsizetype tail) {
    const QFontMetricsF metrics(font);
    return static_cast<int>(std::ceil(metrics.horizontalAdvance(read.first(head)) +
                                      metrics.horizontalAdvance(read.last(tail)) +
                                      metrics.horizontalAdvance(QStringLiteral("\u2026")))) +
           1;
}

TEST(ElidedInPlace, ACutNameKeepsItsPiecesWhereTheyAreReadAndClosesTheOneItCuts) {
    struct Row {
        const char* what;
        QString placed;
        Qt::TextElideMode mode;
        qsizetype kept;
        /// What is left, as read, and as drawn from left to right.
        QString read;
        QString drawn;
    };
    const Row rows[] = {
        {"cut at its end inside its Hebrew piece, the \u2026 ending that piece",
         nameInPlace(kHebrew + kHebrew + QStringLiteral(".2024")), Qt::ElideRight, 3,
         kHebrew.first(3) + QStringLiteral("\u2026"), QStringLiteral("\u2026") + kHebrewDrawn.last(3)},
        {"cut in its middle, the tail inside a piece that starts with digits",
         nameInPlace(QStringLiteral("xxxxxxxx.2024 ") + kHebrew), Qt::ElideMiddle, 6,
         QStringLiteral("xxxxxx\u20264 ") + kHebrew,
         QStringLiteral("xxxxxx\u2026") + kHebrewDrawn + QStringLiteral(" 4")},
        {"cut in its middle, the head inside a piece that ends with digits",
         nameInPlace(kHebrew + QStringLiteral(" 2024.xxxxxxxx")), Qt::ElideMiddle, 6,
         kHebrew + QStringLiteral(" 2\u2026xxxxxx"),
         QStringLiteral("\u20262 ") + kHebrewDrawn + QStringLiteral("xxxxxx")},
        {"a list of names cut in its middle",
         nameInPlace(kHebrew + QStringLiteral(".2024")) + QStringLiteral(", ") +
             nameInPlace(QStringLiteral("abc ") + kHebrew + QStringLiteral(" 2")) + QStringLiteral(", ") +
             nameInPlace(kHebrew + QStringLiteral(".3")),
         Qt::ElideMiddle, 7, kHebrew + QStringLiteral(".20\u2026 ") + kHebrew + QStringLiteral(".3"),
         kHebrewDrawn + QStringLiteral(".20\u2026 ") + kHebrewDrawn + QStringLiteral(".3")},
    };
    const QFont font = textFont(TextStyle::body);
    for (const Row& row : rows) {
        const QString read = withoutPlacingMarks(row.placed);
        const int width = widthKeeping(read, font, row.kept, row.mode == Qt::ElideMiddle ? row.kept : 0);
        const QString cut = elidedInPlace(row.placed, QFontMetrics(font), row.mode, width);
        EXPECT_EQ(test::asRead(cut), row.read) << row.what;
        EXPECT_EQ(test::drawnLeftToRight(cut, font), row.drawn) << row.what;
        EXPECT_TRUE(cut.startsWith(QChar(kLeftToRightMark))) << row.what;
        EXPECT_EQ(cut.count(QChar(kRightToLeftMark)) % 2, 0) << row.what;
    }
    // A text that fits is left as it is.
    const QString name = nameInPlace(kHebrew + QStringLiteral(".2024"));
    EXPECT_EQ(elidedInPlace(name, QFontMetrics(font), Qt::ElideRight, 10'000), name);
}

// A label that keeps to one line cuts the middle of a placed text as a row does; one that wraps a text
// over lines draws each line on its own, so each line starts from the left and closes what it cuts.
TEST(ElidedInPlace, ALabelsCutAndItsLinesKeepEachMarkWithItsPiece) {
    const QFont font = textFont(TextStyle::body);
    const QString owners = nameInPlace(kHebrew + QStringLiteral(".2024")) + QStringLiteral(", ") +
                           nameInPlace(QStringLiteral("abc ") + kHebrew + QStringLiteral(" 2"));
    const QString read = withoutPlacingMarks(owners);
    const QString cut = middleElided(owners, font, QFontMetrics(font).horizontalAdvance(read) * 2 / 3, 1);
    ASSERT_TRUE(test::asRead(cut).contains(QStringLiteral("\u2026")));
    EXPECT_TRUE(cut.startsWith(QChar(kLeftToRightMark)));
    EXPECT_EQ(cut.count(QChar(kRightToLeftMark)) % 2, 0);
    EXPECT_TRUE(test::drawnInOrder(
        cut, font, {kHebrew, QStringLiteral("."), QStringLiteral("\u2026"), kHebrew + QStringLiteral(" 2")}));

    const QString name = nameInPlace(kHebrew.repeated(8) + QStringLiteral(" 2024.txt"));
    const int width = QFontMetrics(font).horizontalAdvance(kHebrew.repeated(3));
    const QStringList lines = endElided(name, font, width, 3).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2);
    for (const QString& line : lines) {
        EXPECT_TRUE(line.startsWith(QChar(kLeftToRightMark))) << line.toStdString();
        EXPECT_EQ(line.count(QChar(kRightToLeftMark)) % 2, 0) << line.toStdString();
    }
}

}  // namespace
}  // namespace tovra::app
