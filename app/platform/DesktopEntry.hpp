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

/// A key of the "[Desktop Entry]" group to give a value (escaped as the value is written).
struct KeyChange {
    std::string key;
    std::string value;
    /// Whether the key gets a line when the group has none; else only existing lines change.
    bool isAddedWhenMissing = false;

    friend bool operator==(const KeyChange&, const KeyChange&) = default;
};

/// `text` with `changes` made to its "[Desktop Entry]" group, read as `mainGroup` reads it: every line
/// of a changed key, in every part of the group, becomes "key=value" with the line's own line end; a key
/// to add that has no line gets one right after the group's first header, in the order of `changes`;
/// every other byte stays (comments, blank lines, other keys and groups). Absent when the text has no
/// such group.
[[nodiscard]] std::optional<std::string> withMainGroupChanged(std::string_view text,
                                                              const std::vector<KeyChange>& changes);

}  // namespace tovra::app::desktop_entry
