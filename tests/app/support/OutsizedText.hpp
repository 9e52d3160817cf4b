#pragma once

// Texts from outside (file names, tool output, stored files) far longer than anything shows, and a
// check that what shows of one was cut to its kind's length.

#include <QString>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace tovra::test {

/// `start` followed by one word of 10,000 characters.
[[nodiscard]] std::string outsized(const std::string& start);

/// `text` `count` times over.
[[nodiscard]] std::string repeated(std::string_view text, int count);

/// `letter` followed by `count` combining marks `mark` (UTF-8; an acute accent by default): one grapheme,
/// as a file name can hold it, whose marks stack as high as there are marks.
[[nodiscard]] std::string stackedMarks(const std::string& letter, std::string_view mark = "\xCC\x81",
                                       int count = 100'000);

/// `count` women joined by zero-width joiners (UTF-8): one grapheme of `2 * count - 1` characters, as a
/// folder's name can hold it (31 make a name of 214 bytes), which a cut keeps only the start of.
[[nodiscard]] std::string emojiChain(int count = 31);

/// Succeeds when `text` starts with `start`, ends with "…" and holds at most `limit` characters; on
/// failure says how long it is and how it starts and ends.
[[nodiscard]] ::testing::AssertionResult isCut(const QString& text, const QString& start, std::size_t limit);

}  // namespace tovra::test
