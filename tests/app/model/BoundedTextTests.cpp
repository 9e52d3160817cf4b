#include <gtest/gtest.h>

#include "app/model/BoundedQString.hpp"
#include "app/model/PathText.hpp"
#include "app/model/TextInPlace.hpp"

namespace tovra::app {
namespace {

TEST(BoundedText, CutsAtACharacterAndEndsInAnEllipsis) {
    struct Row {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    const Row rows[] = {
        {"abc", 3, "abc"},
        {"abcd", 3, "ab\u2026"},
        {"", 0, ""},
        {"a", 0, "\u2026"},
        // Characters, not bytes: three two-byte letters fit in three, and a four-byte one is never split.
        {"\u00e7\u00e7\u00e7", 3, "\u00e7\u00e7\u00e7"},
        {"\u00e7\u00e7\u00e7\u00e7", 3, "\u00e7\u00e7\u2026"},
        {"a\U0001F600\U0001F600b", 3, "a\U0001F600\u2026"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(boundedText(row.text, row.limit), row.expected) << row.text << " at " << row.limit;
    }

    // A megabyte of one word comes back as exactly the limit, and cutting again changes nothing.
    const std::string cut = boundedText(std::string(1'000'000, 'x'), 4000);
    EXPECT_EQ(cut, std::string(3999, 'x') + "\u2026");
    EXPECT_EQ(boundedText(cut, 4000), cut);

    // A QString counts characters too, not UTF-16 units.
    const QString twoFaces = QString::fromUtf8("\U0001F600\U0001F600");
    EXPECT_EQ(boundedText(twoFaces, 3), twoFaces);
    EXPECT_EQ(boundedText(QLatin1Char('a') + twoFaces + QLatin1Char('b'), 3),
              QString::fromUtf8("a\U0001F600\u2026"));
}

// A QString is cut between graphemes: what the eye reads as one character is kept whole or left out.
TEST(BoundedText, AQStringIsCutBetweenGraphemes) {
    const auto utf8 = [](const char* text) { return QString::fromUtf8(text); };
    struct Row {
        QString text;
        std::size_t limit;
        QString expected;
    };
    const Row rows[] = {
        // A letter and its combining accent.
        {utf8("abe\u0301cd"), 4, utf8("ab\u2026")},
        {utf8("ab\u00e9cd"), 4, utf8("ab\u00e9\u2026")},
        // A flag is two regional indicators; a family, two people and a joiner between them.
        {utf8("a\U0001F1F9\U0001F1F7\U0001F1F9\U0001F1F7"), 3, utf8("a\u2026")},
        {utf8("a\U0001F469\u200D\U0001F467bc"), 4, utf8("a\u2026")},
        {utf8("a\U0001F469\u200D\U0001F467bc"), 5, utf8("a\U0001F469\u200D\U0001F467\u2026")},
        // One grapheme longer than the limit is cut inside rather than shown as nothing.
        {QLatin1Char('e') + QString(10, QChar(0x0301)), 4,
         QLatin1Char('e') + QString(2, QChar(0x0301)) + QChar(0x2026)},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(boundedText(row.text, row.limit), row.expected)
            << row.text.toStdString() << " at " << row.limit;
    }
}

// A letter may carry any number of combining marks, and a text layout shapes them all on one spot: a cut
// keeps at most 30 of them on a base (the stream-safe bound), wherever the grapheme stands, and puts "…"
// where the others were. The rest of the text stays.
TEST(BoundedText, AGraphemeKeepsAtMostThirtyJoinedCharactersWhereverItStands) {
    const auto marks = [](qsizetype count) { return QString(count, QChar(0x0301)); };
    const QString ellipsis = QStringLiteral("\u2026");
    struct Row {
        const char* name;
        QString text;
        std::size_t limit;
        QString expected;
    };
    const Row rows[] = {
        {"a letter with 100,000 marks, as a name", QLatin1Char('x') + marks(100'000), kNameCharacters,
         QLatin1Char('x') + marks(30) + ellipsis},
        {"as a line", QLatin1Char('x') + marks(100'000), kLineCharacters,
         QLatin1Char('x') + marks(30) + ellipsis},
        {"inside a text", QStringLiteral("ab") + QLatin1Char('e') + marks(40) + QStringLiteral("cd"),
         kLineCharacters, QStringLiteral("abe") + marks(30) + ellipsis + QStringLiteral("cd")},
        {"two such letters", QLatin1Char('e') + marks(31) + QLatin1Char('o') + marks(500), kValueCharacters,
         QLatin1Char('e') + marks(30) + ellipsis + QLatin1Char('o') + marks(30) + ellipsis},
        {"thirty marks stay", QLatin1Char('e') + marks(30) + QLatin1Char('z'), kNameCharacters,
         QLatin1Char('e') + marks(30) + QLatin1Char('z')},
        {"marks without a base", marks(50), kNameCharacters, marks(31) + ellipsis},
        // Cut for length after the marks were bounded: the limit counts what is left.
        {"then cut for length", QLatin1Char('e') + marks(100) + QString(20, u'z'), 40,
         QLatin1Char('e') + marks(30) + ellipsis + QString(7, u'z') + ellipsis},
        {"below the limit of marks", QLatin1Char('e') + marks(100), 4,
         QLatin1Char('e') + marks(2) + ellipsis},
    };
    // Compared as UTF-8, which a failure prints readably.
    const auto utf8 = [](const QString& text) { return text.toStdString(); };
    for (const auto& row : rows) {
        const QString cut = boundedText(row.text, row.limit);
        EXPECT_EQ(utf8(cut), utf8(row.expected)) << row.name;
        // Cutting again changes nothing.
        EXPECT_EQ(utf8(boundedText(cut, row.limit)), utf8(cut)) << row.name;
    }

    // Each kind, from bytes, a QString and a core text's argument alike.
    const std::string zalgo = "x" + marks(100'000).toStdString() + " tail";
    const std::string expected = utf8(QLatin1Char('x') + marks(30) + ellipsis + QStringLiteral(" tail"));
    EXPECT_EQ(utf8(boundedName(zalgo)), expected);
    EXPECT_EQ(utf8(boundedLine(zalgo)), expected);
    EXPECT_EQ(utf8(boundedValue(zalgo)), expected);
    EXPECT_EQ(utf8(boundedValue(QString::fromStdString(zalgo))), expected);
    EXPECT_EQ(utf8(boundedName(LocalizedText{zalgo, {}})), expected);
    EXPECT_EQ(utf8(boundedLine(LocalizedText{"Found %@ here.", {zalgo}})), "Found " + expected + " here.");
}

// Bytes and core texts are cut before they are converted or rendered; what shows is the same as cutting
// the whole text. A path the system can name shows whole.
TEST(BoundedText, EachKindCutsBytesAndCoreTextsAsItCutsTheWholeText) {
    const std::string accentAtTheCut =
        std::string(kNameCharacters - 2, 'a') + "e\u0301" + std::string(50, 'b');
    for (const std::string& text : {accentAtTheCut, std::string(1'000'000, 'n'), std::string("short")}) {
        const QString whole = QString::fromStdString(text);
        EXPECT_EQ(boundedName(text), boundedName(whole)) << text.substr(0, 20);
        EXPECT_EQ(boundedName(LocalizedText{text, {}}), boundedName(whole)) << text.substr(0, 20);
        EXPECT_EQ(boundedLine(text), boundedLine(whole)) << text.substr(0, 20);
    }
    EXPECT_TRUE(boundedName(accentAtTheCut).endsWith(QStringLiteral("a\u2026")));
    // An argument is cut before it is put into its sentence.
    const QString line = boundedLine(LocalizedText{"Found %@ here.", {std::string(1'000'000, 'p')}});
    EXPECT_EQ(line, QStringLiteral("Found ") + QString(kLineCharacters - 7, u'p') + QStringLiteral("\u2026"));

    const std::string longestPath = "/" + std::string(4094, 'd');
    EXPECT_EQ(boundedValue(longestPath), QString::fromStdString(longestPath));
}

// A bidirectional control in a name acts on everything after it: "thesis-final" + U+202E + "vkm.docx"
// reads "thesis-finalxcod.mkv". Every kind shows each such control as U+FFFD, one for one, whether the
// text comes as bytes, a QString, a core text or its argument, or a path from the home; the letters of
// a right-to-left name, and the joiners of other scripts and of emoji, stay as they are.
TEST(BoundedText, EachKindShowsBidirectionalControlsAndKeepsRightToLeftLetters) {
    const char16_t controls[] = {0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066,
                                 0x2067, 0x2068, 0x2069, 0x200E, 0x200F, 0x061C};
    struct Row {
        QString text;
        QString shown;
    };
    std::vector<Row> rows;
    for (const char16_t control : controls) {
        rows.push_back({QStringLiteral("thesis-final") + QChar(control) + QStringLiteral("vkm.docx"),
                        QStringLiteral("thesis-final\uFFFDvkm.docx")});
    }
    const QString kept[] = {
        // Hebrew and Arabic names, a Persian word with a non-joiner, and a family joined by a joiner.
        QStringLiteral("\u05E9\u05DC\u05D5\u05DD 2024"),
        QStringLiteral("\u0645\u0631\u062D\u0628\u0627.txt"),
        QStringLiteral("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"),
        QString::fromUtf8("\U0001F469\u200D\U0001F467 family"),
    };
    for (const QString& text : kept) {
        rows.push_back({text, text});
    }
    rows.push_back({QString(3, QChar(0x202E)) + QStringLiteral("a") + QChar(0x2069),
                    QStringLiteral("\uFFFD\uFFFD\uFFFDa\uFFFD")});
    const std::vector<std::string> homes{"/home/al"};
    for (const Row& row : rows) {
        const std::string utf8 = row.text.toStdString();
        const std::string expected = row.shown.toStdString();
        const std::vector<std::pair<const char*, QString>> kinds{
            {"name", boundedName(row.text)},
            {"name from bytes", boundedName(utf8)},
            {"name from a core text", boundedName(LocalizedText{utf8, {}})},
            {"line", boundedLine(row.text)},
            {"line from bytes", boundedLine(utf8)},
            {"value", boundedValue(row.text)},
            {"value from bytes", boundedValue(utf8)},
            {"shown alone", withBidiControlsShown(row.text)},
        };
        for (const auto& [kind, shown] : kinds) {
            EXPECT_EQ(shown.toStdString(), expected) << kind;
        }
        // Where it stands in a sentence or a path.
        EXPECT_EQ(boundedLine(LocalizedText{"Found %@ here.", {utf8}}).toStdString(),
                  "Found " + expected + " here.");
        // A path's names are kept in place by marks of the view's own, which a copy leaves out.
        EXPECT_EQ(withoutPlacingMarks(
                      PathText::lineFromHome(LocalizedText{"Found %@ here.", {"/home/al/" + utf8}}, homes))
                      .toStdString(),
                  "Found ~/" + expected + " here.");
        EXPECT_EQ(
            withoutPlacingMarks(PathText::shownPath("/home/al/projects/" + utf8 + "/node_modules", homes))
                .toStdString(),
            "~/projects/" + expected + "/node_modules");
    }
    // Nothing to show: the text itself, not a copy.
    const QString plain = QString::fromLatin1("node_modules");
    EXPECT_EQ(withBidiControlsShown(plain).constData(), plain.constData());
}

}  // namespace
}  // namespace tovra::app
