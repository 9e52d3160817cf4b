#pragma once

// The parts of the freedesktop Desktop Entry format that a launcher entry needs: the quoting of an
// Exec= value and reading a file's main group back. Desktop files are UTF-8 text.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra::app::desktop_entry {

/// The Exec= value that runs `program` without arguments: the path in double quotes with `"`, "`",
/// "$" and "\" escaped by a backslash, then every backslash doubled (the string-level escape, which a
/// reader undoes first) and line breaks and tabs written as "\n", "\r", "\t"; "%" becomes "%%".
/// Absent for an empty path or one that is not UTF-8.
[[nodiscard]] std::optional<std::string> execValue(std::string_view program);

/// The arguments of an Exec= value as a launcher splits them: string-level escapes undone, then
/// words separated by spaces or tabs, double-quoted words unescaped, "%%" read as "%". Absent when
/// a quote is left open.
[[nodiscard]] std::optional<std::vector<std::string>> execArguments(std::string_view value);

/// The entries of the "[Desktop Entry]" group: keys and values trimmed of spaces and tabs around "=",
/// comment and blank lines skipped, the first of two equal keys kept. Values keep their escapes.
[[nodiscard]] std::map<std::string, std::string> mainGroup(std::string_view text);

}  // namespace tovra::app::desktop_entry
