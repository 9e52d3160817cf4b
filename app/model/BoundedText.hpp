#pragma once

// Text from outside (a service's answer, an error text, a feed's notes) cut to a length that is cheap to
// lay out, before any view sees it: one very long word must not stall the window. Free of Qt, so that
// the fuzz harnesses of the readers that use it build without it; the QString form is in
// BoundedQString.hpp.

#include <cstddef>
#include <string>
#include <string_view>

namespace tovra::app {

/// `utf8` itself when it has at most `limit` characters (code points); otherwise its first `limit - 1`
/// characters followed by "…", so never more than `limit` in all and never a character cut in two.
/// (A bare continuation byte counts with the character before it.) A `limit` of 0 gives "…" for any
/// text that is not empty.
[[nodiscard]] std::string boundedText(std::string_view utf8, std::size_t limit);

}  // namespace tovra::app
