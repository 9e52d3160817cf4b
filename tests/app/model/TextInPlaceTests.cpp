#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TovraCore/platform/LocalizedText.hpp"
#include "app/model/BoundedQString.hpp"
#include "app/model/PathText.hpp"
#include "app/model/TextInPlace.hpp"

namespace tovra::app {
namespace {

/// `text` with "<" for each left-to-right mark and ">" for each right-to-left mark, so that a failure
/// shows where they stand.
std::string withMarksSpelled(const QString& text) {
    QString spelled = text;
    spelled.replace(QChar(kLeftToRightMark), QLatin1Char('<'));
    spelled.replace(QChar(kRightToLeftMark), QLatin1Char('>'));
    return spelled.toStdString();
}

// Where the marks go: one at the start (after an indent), a left-to-right one each side of every separator,
// and a right-to-left one each side of a piece whose first strong letter is right to left. A text with
// nothing drawn right to left is left as it is; a "." between two digits is part of a number.
TEST(TextInPlace, MarksEachSeparatorAndEachRightToLeftPiece) {
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    const QString arabicDigits = QStringLiteral("\u0661\u0662\u0663");
    // An Adlam letter, right to left, outside the basic plane.
    const QString adlam = QString::fromUcs4(U"\U0001E900");
    struct Row {
        const char* what;
        QString shown;
        QString placed;
    };
    const Row rows[] = {
        {"no right-to-left letter", QStringLiteral("~/projects/2024/node_modules.d"),
         QStringLiteral("~/projects/2024/node_modules.d")},
        {"a Hebrew folder before digits", QStringLiteral("~/a/") + hebrew + QStringLiteral("/2024"),
         QStringLiteral("<~</<a</<>") + hebrew + QStringLiteral("></<2024")},
        {"a name and its extension", hebrew + QStringLiteral(".2024"),
         QStringLiteral("<>") + hebrew + QStringLiteral("><.<2024")},
        {"a number in a name", hebrew + QStringLiteral(" 2.5"),
         QStringLiteral("<>") + hebrew + QStringLiteral(" 2.5>")},
        {"digits before a Hebrew word", QStringLiteral("2024 ") + hebrew,
         QStringLiteral("<>2024 ") + hebrew + QStringLiteral(">")},
        {"a Latin word before a Hebrew one", QStringLiteral("a ") + hebrew, QStringLiteral("<a ") + hebrew},
        {"Arabic digits alone", QStringLiteral("/") + arabicDigits, QStringLiteral("</<") + arabicDigits},
        {"a letter outside the basic plane", QStringLiteral("x/") + adlam,
         QStringLiteral("<x</<>") + adlam + QStringLiteral(">")},
        {"a separator at either end", QStringLiteral("/") + hebrew + QStringLiteral("/"),
         QStringLiteral("</<>") + hebrew + QStringLiteral("></<")},
        {"an indent, kept before the first mark", QStringLiteral("  /") + hebrew,
         QStringLiteral("  </<>") + hebrew + QStringLiteral(">")},
        {"empty", QString(), QString()},
    };
    for (const Row& row : rows) {
        QString expected = row.placed;
        expected.replace(QLatin1Char('<'), QChar(kLeftToRightMark));
        expected.replace(QLatin1Char('>'), QChar(kRightToLeftMark));
        const QString placed = pathInPlace(row.shown);
        EXPECT_EQ(withMarksSpelled(placed), withMarksSpelled(expected)) << row.what;
        EXPECT_EQ(withoutPlacingMarks(placed), row.shown) << row.what;
    }
    // The separators are the caller's: the quotes of a line of JSON keep a quoted name apart.
    EXPECT_EQ(withMarksSpelled(inPlace(QStringLiteral("\"") + hebrew + QStringLiteral(" 2\","), u"\"")),
              "<\"<>" + hebrew.toStdString() + " 2><\"<,");
}

TEST(TextInPlace, TellsWhatIsDrawnRightToLeft) {
    EXPECT_FALSE(holdsRightToLeft(u"node_modules \u00E7\u0131\u011F \u2026 \uFFFD 2024"));
    EXPECT_FALSE(holdsRightToLeft(u""));
    EXPECT_TRUE(holdsRightToLeft(u"a\u05D0"));
    EXPECT_TRUE(holdsRightToLeft(u"a\u0645"));
    EXPECT_TRUE(holdsRightToLeft(u"\u0661"));
    EXPECT_TRUE(holdsRightToLeft(QString::fromUcs4(U"x\U0001E900")));
    // A lone surrogate is no letter.
    EXPECT_FALSE(holdsRightToLeft(QString(QChar(0xD83A))));
}

// The marks are the view's: a line that holds them is cut as if they were not there, and not shown as
// U+FFFD as an outside text's own controls are.
TEST(TextInPlace, ALineInPlaceIsCutWithoutCountingItsMarks) {
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    const QString path = pathInPlace(QStringLiteral("/") + hebrew + QStringLiteral("/") +
                                     QString(static_cast<qsizetype>(kLineCharacters) - 6, u'd'));
    ASSERT_GT(path.size(), static_cast<qsizetype>(kLineCharacters));
    EXPECT_EQ(boundedLineInPlace(path), path);
    const QString longer = path + QStringLiteral("dd");
    const QString cut = boundedLineInPlace(longer);
    EXPECT_EQ(withoutPlacingMarks(cut).size(), static_cast<qsizetype>(kLineCharacters));
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
}

// In a core text, each argument that names a path is placed; any other argument and the text around it
// are only shown (their own controls as U+FFFD).
TEST(TextInPlace, ALinePlacesItsPathsAndShowsItsOtherArguments) {
    const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD";
    const std::vector<std::string> homes{"/home/al"};
    const QString line = PathText::lineFromHome(
        LocalizedText{"%@ at %@ by %@", {hebrew + ".2024", "/home/al/" + hebrew + "/2024", "a\u202Eb"}},
        homes);
    EXPECT_EQ(withMarksSpelled(line), hebrew + ".2024 at <~</<>" + hebrew + "></<2024 by a\uFFFDb");
    EXPECT_EQ(withMarksSpelled(PathText::lineWithWholePaths(LocalizedText{"at %@", {"/home/al/" + hebrew}})),
              "at </<home</<al</<>" + hebrew + ">");
    EXPECT_EQ(withMarksSpelled(PathText::shownWholePath("/m/" + hebrew + "\u202E.txt")),
              "</<m</<>" + hebrew + "\uFFFD><.<txt");
}

}  // namespace
}  // namespace tovra::app
