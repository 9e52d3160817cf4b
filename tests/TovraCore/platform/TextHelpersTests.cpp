#include <gtest/gtest.h>

#include "TovraCore/platform/TextHelpers.hpp"

namespace tovra {
namespace {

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

}  // namespace
}  // namespace tovra
