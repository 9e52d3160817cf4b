#include <gtest/gtest.h>

#include <unicode/ubrk.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "TovraCore/platform/TextHelpers.hpp"

namespace tovra {
namespace {

std::u16string utf16Of(const std::u32string& text) {
    std::u16string utf16;
    for (const char32_t c : text) {
        if (c >= 0x10000) {
            utf16 += static_cast<char16_t>(0xD7C0 + (c >> 10));
            utf16 += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
        } else {
            utf16 += static_cast<char16_t>(c);
        }
    }
    return utf16;
}

std::string utf8Of(const std::u32string& text) {
    std::string utf8;
    for (const char32_t c : text) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        } else if (c < 0x10000) {
            utf8 += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                     static_cast<char>(0x80 | (c & 0x3F))};
        } else {
            utf8 += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                     static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        }
    }
    return utf8;
}

/// `utf8` in UTF-16; none when it is not well-formed.
std::optional<std::u16string> utf16FromUtf8(const std::string& utf8) {
    std::u16string utf16(utf8.size(), u'\0');
    std::int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(utf16.data(), static_cast<std::int32_t>(utf16.size()), &length, utf8.data(),
                  static_cast<std::int32_t>(utf8.size()), &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    utf16.resize(static_cast<std::size_t>(length));
    return utf16;
}

/// `text` cut grapheme by grapheme where ICU's break iterator finds them, each keeping its first
/// character and `kMaxJoinedCharacters` more, with "…" for the others: what `boundedText` makes of a
/// text shorter than its limit.
std::u32string graphemesByIcu(const std::u32string& text) {
    const std::u16string utf16 = utf16Of(text);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UBreakIterator, void (*)(UBreakIterator*)> breaks(
        ubrk_open(UBRK_CHARACTER, "en", utf16.data(), static_cast<std::int32_t>(utf16.size()), &status),
        ubrk_close);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    std::u32string cut;
    std::int32_t at = ubrk_first(breaks.get());
    for (std::int32_t end = ubrk_next(breaks.get()); end != UBRK_DONE; end = ubrk_next(breaks.get())) {
        std::size_t count = 0;
        while (at < end) {
            UChar32 c = 0;
            U16_NEXT(utf16.data(), at, end, c);
            if (++count <= kMaxJoinedCharacters + 1) {
                cut += static_cast<char32_t>(c);
            }
        }
        if (count > kMaxJoinedCharacters + 1) {
            cut += U'\u2026';
        }
    }
    return cut;
}

/// `text` as runs of code points ("U+0915 U+094D×40 …"), which a failure prints readably.
std::string described(const std::u32string& text) {
    std::ostringstream out;
    out << std::hex << std::uppercase;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t run = 1;
        while (at + run < text.size() && text[at + run] == text[at]) {
            ++run;
        }
        out << "U+" << static_cast<std::uint32_t>(text[at]);
        if (run > 1) {
            out << "\u00D7" << std::dec << run << std::hex;
        }
        out << ' ';
        at += run;
    }
    return out.str();
}

TEST(TextHelpers, TrimmedTakesOnlyTheGivenCharactersOffBothEnds) {
    struct Case {
        std::string_view text;
        std::string_view characters;
        std::string_view expected;
    };
    const Case cases[] = {
        {" \tkey = value\r", " \t\r", "key = value"},
        {" \t\r", " \t\r", ""},
        {"", " \t\r", ""},
        {"\nline\n", " \t\r", "\nline\n"},  // line feeds only when asked for
        {"\"24.0.7\"\n", "\"\n", "24.0.7"},
        {"a", "", "a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimmed(c.text, c.characters), c.expected) << '"' << c.text << '"';
    }
    EXPECT_EQ(trimmed("  a b \r"), "a b");
}

TEST(TextHelpers, SpacesAreTheFourOfJsonAndNoOthers) {
    for (const char c : std::string_view(" \t\n\r")) {
        EXPECT_TRUE(isSpace(c)) << int(c);
    }
    for (const char c : std::string_view("\v\fa0/\0\xa0", 7)) {
        EXPECT_FALSE(isSpace(c)) << int(c);
    }
}

TEST(TextHelpers, ContainsComparesWholeNames) {
    constexpr std::array<std::string_view, 2> names{"bin", "obj"};
    EXPECT_TRUE(contains(names, "obj"));
    EXPECT_FALSE(contains(names, "ob"));
    EXPECT_FALSE(contains(names, "objects"));
    EXPECT_FALSE(contains(names, ""));
}

TEST(TextHelpers, PathTexts) {
    const std::pair<std::string_view, std::string_view> slashes[] = {
        {"/home/al/", "/home/al"},
        {"/home/al///", "/home/al"},
        {"/home/al", "/home/al"},
        {"/", "/"},
        {"//", "/"},
        {"", ""},
        {"relative/", "relative"},
    };
    for (const auto& [path, expected] : slashes) {
        EXPECT_EQ(withoutTrailingSlashes(path), expected) << path;
    }
    const std::pair<std::string_view, std::string_view> single[] = {
        {"//home//al/", "/home/al"},
        {"/home///al", "/home/al"},
        {"/home/al", "/home/al"},
        {"///", "/"},
        {"", ""},
        {"a//b/", "a/b"},
        {"/a/./b/../c", "/a/./b/../c"},
    };
    for (const auto& [path, expected] : single) {
        EXPECT_EQ(withSingleSlashes(path), expected) << path;
    }

    struct Join {
        std::string_view folder;
        std::string_view name;
        std::string_view expected;
    };
    const Join joins[] = {
        {"/", "Trash", "/Trash"},
        {"/home/al", ".Trash/1000", "/home/al/.Trash/1000"},
        {"/home/al/.local/share", "Trash", "/home/al/.local/share/Trash"},
    };
    for (const auto& join : joins) {
        EXPECT_EQ(joinPath(join.folder, join.name), join.expected) << join.folder << " + " << join.name;
    }

    struct Placement {
        std::string_view path;
        std::string_view folder;
        bool isBelow;
        bool isAtOrBelow;
    };
    const Placement placements[] = {
        {"/home/al/x", "/home/al", true, true},
        {"/home/al", "/home/al", false, true},
        {"/home/alice", "/home/al", false, false},
        {"/home/al/", "/home/al", true, true},
        {"/home", "/home/al", false, false},
        {"/x", "/", true, true},
        {"/", "/", false, true},
        {"x", "/", false, false},
        {"/homes/al", "/home", false, false},
    };
    for (const auto& row : placements) {
        EXPECT_EQ(isBelow(row.path, row.folder), row.isBelow) << row.path << " below " << row.folder;
        EXPECT_EQ(isAtOrBelow(row.path, row.folder), row.isAtOrBelow)
            << row.path << " at or below " << row.folder;
    }

    const std::pair<std::size_t, std::string_view> leading[] = {
        {0, "/"}, {1, "/mnt"}, {2, "/mnt/disk"}, {3, "/mnt/disk/work"}, {4, "/mnt/disk/work"},
    };
    for (const auto& [count, expected] : leading) {
        EXPECT_EQ(leadingComponents("/mnt/disk/work", count), expected) << count;
    }
}

// One cut for every outside text: characters (code points), whole graphemes, and at most 30 characters
// joined to one.
TEST(TextHelpers, BoundedTextCutsBetweenGraphemesAndKeepsThirtyJoinedCharacters) {
    const auto repeat = [](std::string_view unit, std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            text += unit;
        }
        return text;
    };
    const std::string mark = "\xCC\x81";  // a combining acute accent
    const std::string e = "e" + mark;
    const std::string flag = "\xF0\x9F\x87\xB9\xF0\x9F\x87\xB7";  // two regional indicators
    const std::string woman = "\xF0\x9F\x91\xA9";
    const std::string family = woman + "\xE2\x80\x8D\xF0\x9F\x91\xA7";  // woman, joiner, girl
    const std::string ellipsis = "\u2026";
    struct Case {
        const char* name;
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    const Case cases[] = {
        {"fits", "abc", 3, "abc"},
        {"one over", "abcd", 3, "ab" + ellipsis},
        {"empty", "", 0, ""},
        {"no room", "a", 0, ellipsis},
        {"room for the ellipsis only", "ab", 1, ellipsis},
        {"a megabyte", repeat("x", 1'000'000), 4000, repeat("x", 3999) + ellipsis},
        {"characters, not bytes", repeat("\xC3\xA7", 4), 3, repeat("\xC3\xA7", 2) + ellipsis},
        {"a four-byte character",
         "a\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
         "b",
         3, "a\xF0\x9F\x98\x80" + ellipsis},
        {"a line end is one grapheme", "ab\r\nc", 4, "ab" + ellipsis},
        {"a letter and its mark", "ab" + e + "cd", 4, "ab" + ellipsis},
        {"a precomposed letter",
         "ab\xC3\xA9"
         "cd",
         4, "ab\xC3\xA9" + ellipsis},
        {"a flag", "a" + flag + flag, 3, "a" + ellipsis},
        {"a joined emoji left out", "a" + family + "bc", 4, "a" + ellipsis},
        {"a joined emoji kept", "a" + family + "bc", 5, "a" + family + ellipsis},
        {"a Hangul syllable of three letters",
         "a\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8"
         "bc",
         4, "a" + ellipsis},
        {"flags pair up", "a" + flag + flag, 4, "a" + flag + ellipsis},
        {"a skin tone",
         "a\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
         "bc",
         3, "a" + ellipsis},
        {"a spacing mark",
         "a\xE0\xA4\x95\xE0\xA4\xBF"
         "bc",
         3, "a" + ellipsis},
        {"a prepended sign",
         "a\xD8\x80"
         "1bc",
         3, "a" + ellipsis},
        {"a conjunct",
         "a\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\x95"
         "b",
         4, "a" + ellipsis},
        {"marks after a line end", "e\n" + repeat(mark, 40), 100, "e\n" + repeat(mark, 31) + ellipsis},
        {"a first grapheme longer than the limit", "e" + repeat(mark, 10), 4,
         "e" + repeat(mark, 2) + ellipsis},
        {"100,000 marks on one letter", "x" + repeat(mark, 100'000), 1000, "x" + repeat(mark, 30) + ellipsis},
        {"marks inside the text", "ab" + e + repeat(mark, 39) + "cd", 100,
         "ab" + e + repeat(mark, 29) + ellipsis + "cd"},
        {"thirty marks stay", "e" + repeat(mark, 30), 100, "e" + repeat(mark, 30)},
        {"marks without a letter", repeat(mark, 50), 100, repeat(mark, 31) + ellipsis},
        {"a long chain of joined emoji", woman + repeat("\xE2\x80\x8D" + woman, 20), 100,
         woman + repeat("\xE2\x80\x8D" + woman, 15) + ellipsis},
        {"marks dropped, then cut for length", "e" + repeat(mark, 100) + repeat("z", 20), 40,
         "e" + repeat(mark, 30) + ellipsis + repeat("z", 7) + ellipsis},
        {"malformed bytes count one each",
         "a\xFF\xFE"
         "b",
         3, "a\xFF" + ellipsis},
    };
    for (const auto& c : cases) {
        const std::string cut = boundedText(c.text, c.limit);
        EXPECT_EQ(cut, c.expected) << c.name;
        EXPECT_EQ(boundedText(cut, c.limit), cut) << c.name << ": cut again";
    }
}

// A dropped run of any kind of joining character, however long, is passed over to its grapheme's end,
// and the rules' state through it still decides what joins after it.
TEST(TextHelpers, BoundedTextPassesOverLongRunsOfEveryKindToTheirGraphemesEnd) {
    const auto repeat = [](std::string_view unit, std::size_t count) {
        std::string text;
        text.reserve(unit.size() * count);
        for (std::size_t i = 0; i < count; ++i) {
            text += unit;
        }
        return text;
    };
    // Each of `units` in turn, `count` characters in all.
    const auto cycling = [](const std::vector<std::string>& units, std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            text += units[i % units.size()];
        }
        return text;
    };
    const std::string ellipsis = "\u2026";
    const std::string harpoon = "\u20D0";  // a combining mark outside U+0300 to U+036F
    const std::string selector = "\uFE0F";
    const std::string joiner = "\u200D";
    const std::string woman = "\U0001F469";
    const std::string tone = "\U0001F3FD";
    const std::string flag = "\U0001F1F9\U0001F1F7";
    const std::string ka = "\u0915";
    const std::string nukta = "\u093C";
    const std::string virama = "\u094D";
    std::vector<std::string> hebrewPoints;  // U+05B0 to U+05BD
    for (int point = 0; point < 14; ++point) {
        hebrewPoints.push_back(std::string{'\xD6', static_cast<char>(0xB0 + point)});
    }
    // Joiners, each before one of four people, in an order that repeats only every five.
    std::vector<std::string> links;
    for (const char* person : {"\U0001F467", "\U0001F469", "\U0001F466", "\U0001F468", "\U0001F469"}) {
        links.push_back("\u200D" + std::string(person));
    }
    const std::string leading = "\u1100";
    const std::string vowel = "\u1161";
    const std::string trailing = "\u11A8";
    std::vector<std::string> vowels;  // U+1161 to U+11A7, across two blocks of 64
    for (char32_t c = 0x1161; c <= 0x11A7; ++c) {
        vowels.push_back(utf8Of(std::u32string(1, c)));
    }
    std::vector<std::string> tags;  // U+E0020 to U+E003F, four units each
    for (char32_t c = 0xE0020; c <= 0xE003F; ++c) {
        tags.push_back(utf8Of(std::u32string(1, c)));
    }
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"a million marks of another block", "x" + repeat(harpoon, 1'000'000) + "tail",
         "x" + repeat(harpoon, 30) + ellipsis + "tail"},
        {"Hebrew points of every kind", "\u05E9" + cycling(hebrewPoints, 100'000) + "b",
         "\u05E9" + cycling(hebrewPoints, 30) + ellipsis + "b"},
        // Runs of one kind that are read by comparing units stop at a character of their block of
        // another kind, at a malformed sequence and at a sequence the text ends inside.
        {"Hebrew points, then a maqaf of their block",
         "\u05E9" + cycling(hebrewPoints, 1000) + "\u05BE" + "r",
         "\u05E9" + cycling(hebrewPoints, 30) + ellipsis + "\u05BE" + "r"},
        {"Hebrew points broken by a malformed byte",
         "\u05E9" + cycling(hebrewPoints, 1000) + "\xFF" + cycling(hebrewPoints, 10) + "s",
         "\u05E9" + cycling(hebrewPoints, 30) + ellipsis + "\xFF" + cycling(hebrewPoints, 10) + "s"},
        {"Hebrew points ending inside a sequence", "\u05E9" + cycling(hebrewPoints, 1000) + "\xD6",
         "\u05E9" + cycling(hebrewPoints, 30) + ellipsis + "\xD6"},
        {"jamo vowels of two blocks", leading + cycling(vowels, 10'000) + "t",
         leading + cycling(vowels, 30) + ellipsis + "t"},
        {"tags of a flag", "\U0001F3F4" + cycling(tags, 10'000) + "u",
         "\U0001F3F4" + cycling(tags, 30) + ellipsis + "u"},
        {"variation selectors on a pictograph", "\u2764" + repeat(selector, 100'000) + "c",
         "\u2764" + repeat(selector, 30) + ellipsis + "c"},
        {"a jamo run", repeat(leading, 40'000) + repeat(vowel, 40'000) + repeat(trailing, 40'000) + "d",
         repeat(leading, 31) + ellipsis + "d"},
        {"a chain of one joined emoji", woman + repeat(joiner + woman, 500'000) + "e",
         woman + repeat(joiner + woman, 15) + ellipsis + "e"},
        {"a chain of joined emoji of every kind", woman + cycling(links, 100'000) + "f",
         woman + cycling(links, 15) + ellipsis + "f"},
        {"a chain that ends on its joiner", woman + repeat(joiner + woman, 1000) + joiner + "g",
         woman + repeat(joiner + woman, 15) + ellipsis + "g"},
        {"skin tones", "\U0001F44D" + repeat(tone, 100'000) + "h",
         "\U0001F44D" + repeat(tone, 30) + ellipsis + "h"},
        {"people with skin tones and selectors",
         woman + repeat(tone + selector + joiner + woman, 10'000) + "i",
         woman + repeat(tone + selector + joiner + woman, 7) + tone + selector + ellipsis + "i"},
        {"marks on the second of two flags", flag + flag + repeat(harpoon, 1000) + "j",
         flag + flag + repeat(harpoon, 29) + ellipsis + "j"},
        // The conjunct goes on past the dropped marks: the consonant after the virama joins.
        {"a conjunct past a run of marks", ka + repeat(nukta, 1000) + virama + ka + "k",
         ka + repeat(nukta, 30) + ellipsis + "k"},
        {"a conjunct past runs of every kind",
         ka + repeat(nukta, 100) + repeat(harpoon, 100) + virama + repeat(nukta, 100) + ka + "l",
         ka + repeat(nukta, 30) + ellipsis + "l"},
        // A pictograph still joins the pictograph after its dropped skin tones and a joiner.
        {"a pictograph joined past a run of marks", woman + repeat(tone, 1000) + joiner + woman + "m",
         woman + repeat(tone, 30) + ellipsis + "m"},
        {"a run of marks, then one of another kind",
         "x" + repeat(harpoon, 1000) + repeat(nukta, 1000) + repeat("\u0301", 1000) + "n",
         "x" + repeat(harpoon, 30) + ellipsis + "n"},
        {"a malformed sequence after a dropped run", "x" + repeat(harpoon, 1000) + "\xE2\x83",
         "x" + repeat(harpoon, 30) + ellipsis + "\xE2\x83"},
        {"a run cut short by the end of the text", "x" + repeat(harpoon, 1000) + "\xE2\x83\x90\xE2",
         "x" + repeat(harpoon, 30) + ellipsis + "\xE2"},
        // What follows a grapheme's first dropped character repeats the two before it, but does not join:
        // a pictograph with a skin tone does not join the next.
        {"a stretch repeated after the grapheme's end",
         woman + repeat(joiner + woman, 15) + tone + repeat(woman + tone, 10) + "o",
         woman + repeat(joiner + woman, 15) + ellipsis + repeat(woman + tone, 10) + "o"},
        // A run of marks after a jamo run joins it, but the next jamo does not join the marks.
        {"marks after a jamo run, then a jamo", repeat(leading, 32) + repeat("\u0301", 100) + leading + "p",
         repeat(leading, 31) + ellipsis + leading + "p"},
        // After a chain's dropped pictograph, a pictograph does not join: a new chain begins.
        {"a chain after a chain",
         woman + tone + repeat(joiner + woman, 15) + repeat(woman + joiner, 10) + "q",
         woman + tone + repeat(joiner + woman, 14) + joiner + ellipsis + repeat(woman + joiner, 10) + "q"},
    };
    for (const auto& c : cases) {
        for (const std::size_t limit : {std::size_t{1000}, std::size_t{4096}}) {
            const std::string cut = boundedText(c.text, limit);
            EXPECT_EQ(cut, c.expected) << c.name << " at " << limit;
            EXPECT_EQ(boundedText(cut, limit), cut) << c.name << ": cut again";
        }
        // The same in UTF-16, where the text is well-formed.
        if (const auto utf16 = utf16FromUtf8(c.text)) {
            EXPECT_EQ(boundedText(*utf16, 1000), utf16FromUtf8(c.expected)) << c.name << " in UTF-16";
        }
    }
}

// Random texts made of long runs of characters of every kind the grapheme rules tell apart, repeated
// stretches and mixed runs alike, are cut where ICU's break iterator finds their graphemes.
TEST(TextHelpers, BoundedTextKeepsTheGraphemesOfIcusBreakIterator) {
    // Letters, controls, a prepended sign, Hangul jamo and syllables, pictographs and regional indicators.
    const std::u32string bases =
        U"a\r\n\u0001\u0600\u1100\u1101\u1161\u1162\u11A8\u11A9\uAC00\uAC01"
        U"\U0001F469\U0001F467\u2764\u00A9\U0001F1F9\U0001F1F7\u0915\u0916\u0E01";
    // Marks of several blocks and classes, the grapheme joiner, selectors, joiners, skin tones, a nukta, a
    // virama and spacing marks.
    const std::u32string joining =
        U"\u0301\u0300\u0345\u034F\u20D0\u20E3\u05B0\u05B7\uFE0F\u200C\u200D"
        U"\U0001F3FB\U0001F3FD\u093C\u094D\u093F\u0E33";
    const std::size_t lengths[] = {1, 2, 3, 16, 30, 31, 32, 40, 100, 1000};
    std::mt19937 random(54);
    const auto pick = [&random](std::size_t count) { return static_cast<std::size_t>(random() % count); };
    for (int round = 0; round < 2000; ++round) {
        std::u32string text;
        for (std::size_t run = 1 + pick(6); run > 0; --run) {
            // A few characters, mostly joining ones, repeated in order or picked one after another.
            std::u32string stretch;
            for (std::size_t size = 1 + pick(4); size > 0; --size) {
                const std::u32string& from = pick(10) < 7 ? joining : bases;
                stretch += from[pick(from.size())];
            }
            const bool mixed = pick(3) == 0;
            for (std::size_t n = lengths[pick(std::size(lengths))]; n > 0; --n) {
                if (mixed) {
                    text += stretch[pick(stretch.size())];
                } else {
                    text += stretch;
                }
            }
        }
        const std::u32string expected = graphemesByIcu(text);
        const std::size_t unreached = text.size() + 1;
        EXPECT_EQ(boundedText(utf8Of(text), unreached), utf8Of(expected)) << described(text);
        EXPECT_EQ(boundedText(utf16Of(text), unreached), utf16Of(expected)) << described(text);
    }
}

// Long runs whose characters change kind or block at random, with no stretch that repeats, are cut where
// ICU's break iterator finds their graphemes, however they begin and end: marks of 13 blocks, marks of
// two classes (U+0301 and U+FE0F), marks of four grapheme kinds, and chains of conjuncts and joined emoji
// of random letters, each between letters that may or may not join them.
TEST(TextHelpers, BoundedTextKeepsIcusGraphemesInRunsOfAnyKindsAndBlocks) {
    const auto rangesOf = [](std::initializer_list<std::pair<char32_t, char32_t>> ranges) {
        std::u32string characters;
        for (const auto& [first, last] : ranges) {
            for (char32_t c = first; c <= last; ++c) {
                characters += c;
            }
        }
        return characters;
    };
    const std::u32string thirteenBlocks = rangesOf({{0x0300, 0x036F},
                                                    {0x0483, 0x0487},
                                                    {0x0591, 0x05BD},
                                                    {0x064B, 0x065F},
                                                    {0x0730, 0x074A},
                                                    {0x07EB, 0x07F3},
                                                    {0x0816, 0x0819},
                                                    {0x0951, 0x0954},
                                                    {0x0E34, 0x0E3A},
                                                    {0x1AB0, 0x1ABD},
                                                    {0x1DC0, 0x1DFF},
                                                    {0x20D0, 0x20DC},
                                                    {0xFE20, 0xFE2F}});
    // Marks with and without a class, the grapheme joiner among them: a virama's conjunct goes on past
    // the former only.
    const std::u32string classes = U"\u0301\uFE0F";
    const std::u32string fourKinds = U"\u0301\uFE0F\u200D\u093F\u034F";
    const std::u32string consonants = U"\u0915\u0916\u0917\u0995\u0996\u0A95\u0B15\u0C15\u0D15";
    const std::u32string people = U"\U0001F468\U0001F469\U0001F466\U0001F467\u2764\U0001F525";
    const std::u32string tones = U"\U0001F3FB\U0001F3FD\uFE0F";
    const std::u32string starts[] = {
        U"x", U"\u0915", U"\u0915\u094D", U"\U0001F469", U"\U0001F469\u200D", U"\u0600", U"\n", U"\u1100"};
    const std::u32string ends[] = {U"y", U"\u0915", U"\U0001F469", U"\r\n", U"\u1161", U""};
    std::mt19937 random(60);
    const auto pick = [&random](const std::u32string& from) { return from[random() % from.size()]; };
    // Each run's characters, the nth of them.
    const std::function<char32_t(std::size_t)> runs[] = {
        [&](std::size_t) { return pick(thirteenBlocks); },
        [&](std::size_t) { return pick(classes); },
        [&](std::size_t) { return pick(fourKinds); },
        [&](std::size_t n) { return n % 2 == 0 ? U'\u094D' : pick(consonants); },
        [&](std::size_t n) { return n % 2 == 0 ? U'\u200D' : pick(people); },
        [&](std::size_t n) { return n % 3 == 0   ? U'\u200D'
                                    : n % 3 == 1 ? pick(people)
                                                 : pick(tones); },
        // Runs of one kind now and then broken by one of another.
        [&](std::size_t n) { return n % 97 == 96 ? pick(fourKinds) : pick(thirteenBlocks); },
        [&](std::size_t n) { return n % 50 < 40 ? U'\u0301' : pick(thirteenBlocks); },
    };
    // A varied run of one or two blocks (read by comparing units) stops at the first character of those
    // blocks that does not join it in its state: a letter, an unassigned character, and the grapheme
    // joiner, which joins marks but ends a conjunct.
    const std::u32string diacriticals = rangesOf({{0x0300, 0x034E}, {0x0350, 0x036F}});
    const std::u32string glagolitic = rangesOf({{0x1E000, 0x1E006}, {0x1E008, 0x1E018}});
    const std::u32string supplement = rangesOf({{0x1DC0, 0x1DFF}});
    const struct {
        std::u32string start;
        const std::u32string& marks;
        std::u32string end;
    } stops[] = {
        {U"x", diacriticals, U"\u0370b"},
        {U"\u0915", diacriticals, U"\u034F\u094D\u0915b"},
        {U"\u0915", diacriticals, U"\u094D\u0915b"},
        {U"x", glagolitic, U"\U0001E040b"},
        {U"x", glagolitic, U"\U0001E007b"},
        {U"x", supplement, U"\u1D80b"},
    };
    for (const auto& stop : stops) {
        std::u32string text = stop.start;
        for (std::size_t n = 0; n < 1000; ++n) {
            text += pick(stop.marks);
        }
        text += stop.end;
        const std::u32string expected = graphemesByIcu(text);
        EXPECT_EQ(boundedText(utf8Of(text), 4096), utf8Of(expected)) << described(stop.start + stop.end);
        EXPECT_EQ(boundedText(utf16Of(text), 4096), utf16Of(expected)) << described(stop.start + stop.end);
    }

    for (const auto& run : runs) {
        for (const std::size_t length : {std::size_t{40}, std::size_t{1000}, std::size_t{20'000}}) {
            const std::u32string& start = starts[random() % std::size(starts)];
            const std::u32string& end = ends[random() % std::size(ends)];
            std::u32string text = start;
            for (std::size_t n = 0; n < length; ++n) {
                text += run(n);
            }
            text += end;
            const std::u32string expected = graphemesByIcu(text);
            const std::size_t unreached = text.size() + 1;
            EXPECT_EQ(boundedText(utf8Of(text), unreached), utf8Of(expected))
                << described(text.substr(0, 200));
            EXPECT_EQ(boundedText(utf16Of(text), unreached), utf16Of(expected))
                << described(text.substr(0, 200));
        }
    }
}

}  // namespace
}  // namespace tovra
