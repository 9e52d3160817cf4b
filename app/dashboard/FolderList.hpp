#pragma once

// The rules of the scan-folder list, apart from its view: when two paths count as one folder, what
// removing and adding do, and which picked folders can be stored at all.

#include <QString>

#include <string>
#include <vector>

namespace tovra::app::FolderList {

/// Whether two paths name the same folder for the list: equal once both are in Unicode normal form C,
/// so a precomposed "é" equals "e" followed by the combining accent. Nothing else is resolved (links,
/// letter case, trailing slashes). Linux file names are bytes, so the two forms can be two different
/// folders there; the list still keeps only one of them, as it does on the other platforms.
[[nodiscard]] bool samePath(const std::string& a, const std::string& b);

/// Whether the list holds a path equal to `path` (samePath).
[[nodiscard]] bool contains(const std::vector<std::string>& roots, const std::string& path);

/// The list without every entry equal to `path`; the others keep their order.
[[nodiscard]] std::vector<std::string> removing(const std::vector<std::string>& roots,
                                                const std::string& path);

/// Whether a path handed over by the folder dialog can be stored: a name that is not valid UTF-8
/// reaches us with U+FFFD in place of its bytes, and storing that text would name another folder, or
/// none. (A name that really holds U+FFFD is refused too; it cannot be told apart.)
[[nodiscard]] bool isStorable(const QString& path);

}  // namespace tovra::app::FolderList
