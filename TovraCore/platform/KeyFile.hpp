#pragma once

// Files in the freedesktop key-file form, as desktop entries and Trash info files are written:
// "[Group]" header lines, each followed by "Key=Value" lines.

#include <map>
#include <string>
#include <string_view>

namespace tovra {

/// The entries of the group `name` (without its brackets): keys and values trimmed of spaces and
/// tabs around "=", comment and blank lines skipped, the first of two equal keys kept. Values keep
/// their escapes. Empty when the text has no such group.
[[nodiscard]] std::map<std::string, std::string> keyFileGroup(std::string_view text, std::string_view name);

}  // namespace tovra
