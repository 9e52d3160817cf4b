#include <gtest/gtest.h>

#include "app/model/BoundedQString.hpp"
#include "app/model/BoundedText.hpp"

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

}  // namespace
}  // namespace tovra::app
