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

    const std::pair<std::size_t, std::string_view> leading[] = {
        {0, "/"}, {1, "/mnt"}, {2, "/mnt/disk"}, {3, "/mnt/disk/work"}, {4, "/mnt/disk/work"},
    };
    for (const auto& [count, expected] : leading) {
        EXPECT_EQ(leadingComponents("/mnt/disk/work", count), expected) << count;
    }
}

TEST(TextHelpers, LeadingCharactersCountsWhatTheUserSeesAsOneCharacter) {
    const auto repeat = [](std::string_view unit, std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            text += unit;
        }
        return text;
    };
    const std::string decomposedE = "e\xCC\x81";  // "e" and a combining acute accent: one character
    const std::string flag = "\xF0\x9F\x87\xB9\xF0\x9F\x87\xB7";  // two regional indicators: one character
    const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // woman, joiner, girl
    struct Case {
        const char* name;
        std::string text;
        std::size_t count;
        std::string expected;
    };
    const Case cases[] = {
        {"ascii", repeat("x", 5), 3, "xxx"},
        {"exactly the count", "abc", 3, "abc"},
        {"shorter", "ab", 3, "ab"},
        {"empty", "", 3, ""},
        {"none wanted", "abc", 0, ""},
        {"combining marks", repeat(decomposedE, 4), 3, repeat(decomposedE, 3)},
        {"flags", repeat(flag, 3), 2, repeat(flag, 2)},
        {"joined emoji", family + "x" + family, 2, family + "x"},
        {"line end", "a\r\nb", 2, "a\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(leadingCharacters(c.text, c.count), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace tovra
