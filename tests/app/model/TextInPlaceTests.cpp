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

/// `spelled` with "<" as a left-to-right mark and ">" as a right-to-left mark.
QString withMarks(const QString& spelled) {
    QString text = spelled;
    text.replace(QLatin1Char('<'), QChar(kLeftToRightMark));
    text.replace(QLatin1Char('>'), QChar(kRightToLeftMark));
    return text;
}

// A name standing alone is placed as a path is, and closed by a left-to-right mark, so that what follows
// it (the next owner of a list, the rest of a title) neither joins it nor turns it around: "NAME.2024" and
// "2024.NAME" are placed differently.
TEST(TextInPlace, ANameKeepsItsPiecesInPlaceAndStandsApartFromWhatFollows) {
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    struct Row {
        const char* what;
        QString shown;
        QString placed;
    };
    const Row rows[] = {
        {"a name and its extension", hebrew + QStringLiteral(".2024"), QStringLiteral("<>H><.<2024<")},
        {"an extension and a name", QStringLiteral("2024.") + hebrew, QStringLiteral("<2024<.<>H><")},
        {"a Latin word, a Hebrew one and a number", QStringLiteral("abc ") + hebrew + QStringLiteral(" 2"),
         QStringLiteral("<abc H 2<")},
        {"a name ending in a separator", hebrew + QStringLiteral("/"), QStringLiteral("<>H></<")},
        {"no right-to-left letter", QStringLiteral("node_modules.2024"), QStringLiteral("node_modules.2024")},
        {"empty", QString(), QString()},
    };
    for (const Row& row : rows) {
        QString expected = withMarks(row.placed);
        expected.replace(QLatin1Char('H'), hebrew);
        const QString placed = nameInPlace(row.shown);
        EXPECT_EQ(withMarksSpelled(placed), withMarksSpelled(expected)) << row.what;
        EXPECT_EQ(withoutPlacingMarks(placed), row.shown) << row.what;
    }
}

// A title's words stay where the layout puts them and each name it puts in is placed: "2024.NAME ·
// node_modules" must not read as the name of a folder "2024.node_modules". A key the tables lack shows
// itself, placed as a name; a title cut inside a right-to-left piece closes it after its "…".
TEST(TextInPlace, ATitlePlacesEachNameItPutsIn) {
    const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD";
    EXPECT_EQ(withMarksSpelled(titleInPlace(LocalizedText{"%@ \u00B7 node_modules", {"2024." + hebrew}})),
              "<2024<.<>" + hebrew + "><" + " \u00B7 node_modules");
    EXPECT_EQ(withMarksSpelled(titleInPlace(LocalizedText{"%1$@ in %2$@", {hebrew + ".2024", "a\u202Eb"}})),
              "<>" + hebrew + "><.<2024< in a\uFFFDb");
    EXPECT_EQ(withMarksSpelled(titleInPlace(LocalizedText{hebrew + ".2024", {}})),
              "<>" + hebrew + "><.<2024<");
    const QString plain = titleInPlace(LocalizedText{"%@ \u00B7 node_modules", {"web-shop"}});
    EXPECT_EQ(plain, QStringLiteral("web-shop \u00B7 node_modules"));

    const QString longName = QString::fromStdString(hebrew).repeated(300);
    const QString cut = titleInPlace(LocalizedText{"%@", {longName.toStdString()}});
    EXPECT_EQ(withoutPlacingMarks(cut).size(), static_cast<qsizetype>(kNameCharacters));
    EXPECT_EQ(withMarksSpelled(cut.right(3)), "\u2026><");
}

// A view that cuts a placed text (a line of it, an end an elision keeps) keeps each mark with the piece
// it guards: a piece cut into is opened or closed again, each part starts from the left, and the "…"
// ends the piece the head cuts into, where that piece is read to end.
TEST(TextInPlace, ACutKeepsEachMarkWithThePieceItGuards) {
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    // "<>H><.<2024<": the Hebrew name is units 2 to 5.
    const QString first = nameInPlace(hebrew + QStringLiteral(".2024"));
    // "<2024<.<>H><": the Hebrew name is units 9 to 12.
    const QString second = nameInPlace(QStringLiteral("2024.") + hebrew);
    struct Row {
        const char* what;
        QString cut;
        QString expected;
    };
    const Row rows[] = {
        {"a head that ends inside a piece", partInPlace(first, 0, 4), QStringLiteral("<>\u05E9\u05DC><")},
        {"a part that starts inside a piece", partInPlace(first, 4, first.size()),
         QStringLiteral("<>\u05D5\u05DD><.<2024<")},
        {"a part between pieces", partInPlace(first, 8, 14), QStringLiteral("<.<2024<")},
        {"cut at its end inside a piece", cutInPlace(first, 4, u"\u2026", 0),
         QStringLiteral("<>\u05E9\u05DC\u2026><")},
        {"cut in its middle", cutInPlace(first, 4, u"\u2026", 3),
         QStringLiteral("<>\u05E9\u05DC\u2026><24<")},
        {"a tail that starts inside a piece", cutInPlace(second, 3, u"\u2026", 4),
         QStringLiteral("<20\u2026<>\u05D5\u05DD><")},
        {"no marks", cutInPlace(QStringLiteral("abcdef"), 2, u"\u2026", 1), QStringLiteral("ab\u2026f")},
        {"a part without marks", partInPlace(QStringLiteral("abcdef"), 1, 3), QStringLiteral("bc")},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(withMarksSpelled(row.cut), withMarksSpelled(withMarks(row.expected))) << row.what;
    }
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
