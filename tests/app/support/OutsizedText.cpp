/*
 * Builds long UTF-8 test strings by concatenation and checks that a displayed QString was cut at
 * the expected start, with an ellipsis, within a length.
 */
#include "app/support/OutsizedText.hpp"

#include <algorithm>

namespace tovra::test {

std::string outsized(const std::string& start) {
    return start + std::string(10'000, 'x');
}

std::string repeated(std::string_view text, int count) {
    std::string repeats;
    // A negative `count` reserves nothing and the loop never runs, giving an empty string;
    // `repeated("ab", 3)` reserves 6 bytes and yields "ababab".
    repeats.reserve(text.size() * static_cast<std::size_t>(std::max(count, 0)));
    for (int n = 0; n < count; ++n) {
        repeats += text;
    }
    return repeats;
}

std::string stackedMarks(const std::string& letter, std::string_view mark, int count) {
    return letter + repeated(mark, count);
}

std::string emojiChain(int count) {
    std::string chain = "\U0001F469";
    // Each further step adds a joiner and another copy, so `count` 3 gives three copies and two
    // joiners, and any `count` below 2 gives one copy alone.
    for (int n = 1; n < count; ++n) {
        chain += "\u200D\U0001F469";
    }
    return chain;
}

::testing::AssertionResult isCut(const QString& text, const QString& start, std::size_t limit) {
    const QString ellipsis = QStringLiteral("…");
    // `size()` counts UTF-16 units, so `limit` is measured in those, not in bytes.
    if (text.startsWith(start) && text.endsWith(ellipsis) && static_cast<std::size_t>(text.size()) <= limit) {
        return ::testing::AssertionSuccess();
    }
    // A few characters past the expected start show whether it is there; the end shows the ellipsis.
    constexpr qsizetype kShown = 12;
    return ::testing::AssertionFailure()
           << text.size() << " characters (at most " << limit << "), starting \""
           << text.left(start.size() + kShown).toStdString() << "\", ending \""
           << text.right(kShown).toStdString() << "\"; expected to start with \"" << start.toStdString()
           << "\" and end with \"…\"";
}

}  // namespace tovra::test
