#pragma once

// `boundedText` for a QString: outside text cut to a length that is cheap to lay out.

#include <QString>

#include <cstddef>

namespace tovra::app {

/// `text` itself when it has at most `limit` characters (code points); otherwise its first `limit - 1`
/// characters followed by "…".
[[nodiscard]] QString boundedText(const QString& text, std::size_t limit);

}  // namespace tovra::app
