#pragma once

// Stateless file-system helpers. None follows a final symbolic link unless it says so, none throws;
// failures come back as absent values, false or empty results. The readers of identities are in
// EntryStatus.hpp.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/platform/Date.hpp"
#include "TovraCore/platform/PropertyList.hpp"

namespace tovra::FS {

[[nodiscard]] std::optional<struct stat> lstat(const std::string& path);

/// True when `opendir` succeeds (it follows symbolic links).
[[nodiscard]] bool isReadableDirectory(const std::string& path);

/// `realpath`; absent when it fails.
[[nodiscard]] std::optional<std::string> canonicalPath(const std::string& path);

/// The path the kernel gives for the open descriptor `fd` (/proc/self/fd), which asks no file system:
/// where the object was when it was opened, as this process's mounts show it; absent when it cannot be
/// read.
[[nodiscard]] std::optional<std::string> descriptorPath(int fd);

/// Entry names except "." and "..", sorted ascending; empty when the folder cannot be listed.
[[nodiscard]] std::vector<std::string> contentsOfDirectory(const std::string& path);

/// `contentsOfDirectory`, read no further than `maxNames` names: absent when the folder holds more.
[[nodiscard]] std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path,
                                                                          std::size_t maxNames);

/// `lstat` succeeds (a dangling link exists).
[[nodiscard]] bool exists(const std::string& path);
[[nodiscard]] bool isDirectory(const std::string& path);
[[nodiscard]] bool isSymlink(const std::string& path);

/// Whole seconds of the modification time from `lstat`.
[[nodiscard]] std::optional<Date> modificationDate(const std::string& path);

[[nodiscard]] std::optional<std::uint64_t> deviceNumber(const std::string& path);

/// The part after the last "/", trailing slashes ignored ("/" for "/", "" for "").
[[nodiscard]] std::string lastPathComponent(std::string_view path);

/// The path without its last component ("/a" for "/a/b", "/" for "/a").
[[nodiscard]] std::string parentPath(std::string_view path);

/// The name without its extension: everything from the last "." of the last component on is removed
/// ("App" for "App.xcworkspace", "a.b" for "a.b.c"). A component without a dot, or whose only dot
/// leads it (".hidden"), stays as it is.
[[nodiscard]] std::string deletingPathExtension(std::string_view path);

/// Reads a small data file safely: only a regular file (never a FIFO, device or symbolic link, so it
/// cannot block or lead elsewhere), at most `maxBytes`. Absent when missing, of another type, too
/// large or unreadable.
inline constexpr std::size_t kDefaultMaxDataFileBytes = 16 * 1024 * 1024;
[[nodiscard]] std::optional<std::string> readDataFile(const std::string& path,
                                                      std::size_t maxBytes = kDefaultMaxDataFileBytes);

/// Lines of "key = value", split at the first "="; keys and values trimmed of tabs and Unicode
/// spaces; a later key replaces an earlier one. Empty when the file cannot be read as UTF-8.
[[nodiscard]] std::map<std::string, std::string> readKeyValues(const std::string& path);

/// The same parsing, for text already in memory.
[[nodiscard]] std::map<std::string, std::string> parseKeyValues(std::string_view text);

/// A property list (XML or binary) whose top level is a dictionary, read through `readDataFile`;
/// absent when the file is missing, unsafe, too large, malformed or of another shape.
[[nodiscard]] std::optional<PlistDictionary> readPlist(const std::string& path);

/// Whether the bytes are well-formed UTF-8.
[[nodiscard]] bool isValidUtf8(std::string_view text);

/// The bytes as UTF-8, each malformed sequence replaced by U+FFFD (texts read from the system that must
/// be storable in JSON).
[[nodiscard]] std::string replacingInvalidUtf8(std::string_view text);

}  // namespace tovra::FS
