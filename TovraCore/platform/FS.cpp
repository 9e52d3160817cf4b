/*
 * Implements the stateless file-system helpers declared in FS.hpp: lstat-based type, date and
 * device queries, sorted directory listing, pure path-string edits, bounded reads of data files,
 * and UTF-8 checking, repair and key=value parsing. Opens go through the Watched calls, and
 * canonicalPath walks links with followLinkTexts instead of realpath when a job is current and the
 * path is absolute. One private decoder, decodeUtf8, underlies validation, replacement, trimming
 * and line splitting, so they all agree on what is malformed. Failures come back as nullopt, false
 * or empty containers, never as exceptions.
 */
#include "TovraCore/platform/FS.hpp"

#include "TovraCore/platform/FileDescriptor.hpp"
#include "TovraCore/platform/FolderListing.hpp"
#include "TovraCore/platform/LinkTexts.hpp"
#include "TovraCore/platform/RegularFileRead.hpp"
#include "TovraCore/platform/WatchedCalls.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <limits>
#include <memory>

namespace tovra::FS {
namespace {

/// Decodes one UTF-8 sequence at `pos`; returns the code point and advances, or -1 when malformed.
long decodeUtf8(std::string_view text, std::size_t& pos) {
    // Casting to unsigned char keeps comparisons such as lead < 0x80 right where plain char is
    // signed.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    int length = 0;
    long cp = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return -1;
    }
    // A sequence cut off at the end is rejected before any continuation byte is read: lead 0xE2 at
    // pos 5 of a 6-byte text gives 5 + 3 > 6.
    if (pos + length > text.size()) {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) {
            return -1;
        }
        // Each continuation adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        cp = (cp << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
    static constexpr long kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // kMinimum is indexed by sequence length, so C0 80 decodes to 0, which is below 0x80, and is
    // rejected as overlong.
    if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return -1;
    }
    // pos moves only on success; on -1 it is left where it was, and callers must step past the bad
    // byte themselves.
    pos += static_cast<std::size_t>(length);
    return cp;
}

bool isLineBreak(long cp) {
    // Besides LF and CR this counts VT, FF, NEL and the Unicode line and paragraph separators, so
    // each of them ends a key=value line.
    return cp == 0x0A || cp == 0x0B || cp == 0x0C || cp == 0x0D || cp == 0x85 || cp == 0x2028 || cp == 0x2029;
}

bool isTrimmedSpace(long cp) {
    // Tab and the Unicode space separators.
    return cp == 0x09 || cp == 0x20 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
           cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

std::string trim(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        // A malformed sequence decodes to -1, which is not a space, so the leading scan stops
        // there.
        if (!isTrimmedSpace(decodeUtf8(text, next))) {
            break;
        }
        start = next;
    }
    // Find the end of the last non-space character.
    std::size_t end = start;
    // Callers pass text already checked by isValidUtf8, so every decode here advances pos.
    for (std::size_t pos = start; pos < text.size();) {
        const long cp = decodeUtf8(text, pos);
        if (!isTrimmedSpace(cp)) {
            // end follows the last non-space code point: for " a b " start is 1 and end is 4,
            // giving "a b".
            end = pos;
        }
    }
    return std::string(text.substr(start, end - start));
}

}  // namespace

std::optional<struct stat> lstat(const std::string& path) {
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW makes this an lstat: a symbolic link is described itself, not its
    // target.
    if (Watched::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return st;
}

bool isReadableDirectory(const std::string& path) {
    // The temporary FileDescriptor closes the descriptor at the end of the expression; O_DIRECTORY
    // makes the open fail on anything but a folder, and without O_NOFOLLOW a link to a folder
    // counts.
    return FileDescriptor(Watched::openat(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
        .isOpen();
}

std::optional<std::string> canonicalPath(const std::string& path) {
    if (Watched::currentJob() != nullptr && path.starts_with('/')) {
        // realpath's own calls would not be watched: the walk's are.
        const auto followed = followLinkTexts(path, AskRule::everyWay());
        // A walk that left part of the path unread gives no path at all.
        return followed && !followed->isUnread ? std::optional(followed->path) : std::nullopt;
    }
    // realpath with a null buffer allocates the result with malloc, so it is released with free.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) {
        return std::nullopt;
    }
    return std::string(resolved.get());
}

std::optional<std::string> descriptorPath(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string text(PATH_MAX, '\0');
    const ssize_t length = ::readlink(link.c_str(), text.data(), text.size());
    // readlink does not add a terminator, and a result filling the whole buffer may be cut short,
    // so it is rejected.
    if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) {
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::vector<std::string> contentsOfDirectory(const std::string& path) {
    // With the largest size_t as the bound the limit cannot be reached, so the bounded overload
    // always returns a list.
    return contentsOfDirectory(path, std::numeric_limits<std::size_t>::max())
        .value_or(std::vector<std::string>{});
}

std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path, std::size_t maxNames) {
    std::vector<std::string> names;
    const FileDescriptor folder(Watched::openat(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen()) {
        // A folder that cannot be opened gives an empty list; nullopt is kept for a listing cut
        // short.
        return names;
    }
    bool isWhole = true;
    FolderListing listing(folder.get());
    while (const auto entry = listing.next()) {
        // Checked before each append: with maxNames 2, a folder of two entries is listed whole,
        // while a third entry makes the result absent.
        if (names.size() == maxNames) {
            isWhole = false;
            break;
        }
        names.emplace_back(entry->name);
    }
    if (!isWhole) {
        return std::nullopt;
    }
    // Byte order of UTF-8 is code-point order.
    std::sort(names.begin(), names.end());
    return names;
}

bool exists(const std::string& path) {
    return lstat(path).has_value();
}

bool isDirectory(const std::string& path) {
    const auto st = lstat(path);
    return st && S_ISDIR(st->st_mode);
}

bool isSymlink(const std::string& path) {
    const auto st = lstat(path);
    return st && S_ISLNK(st->st_mode);
}

std::optional<Date> modificationDate(const std::string& path) {
    const auto st = lstat(path);
    if (!st) {
        return std::nullopt;
    }
    // Only tv_sec is used, so sub-second precision is dropped.
    return dateFromSeconds(st->st_mtim.tv_sec);
}

std::optional<std::uint64_t> deviceNumber(const std::string& path) {
    const auto st = lstat(path);
    if (!st) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(st->st_dev);
}

std::string lastPathComponent(std::string_view path) {
    // Trailing slashes are stripped down to one character: "a//" becomes "a" and "///" becomes
    // "/".
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    if (path == "/") {
        return "/";
    }
    const auto slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string parentPath(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const auto slash = path.find_last_of('/');
    if (slash == std::string_view::npos) {
        return ".";
    }
    // "/a" has its slash at 0 and gives "/"; "a/b" gives "a"; a path with no slash gives ".".
    return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

std::string deletingPathExtension(std::string_view path) {
    const auto slash = path.find_last_of('/');
    const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    const auto dot = path.find_last_of('.');
    // A dot at or before start lies in a parent folder name ("/x.y/z") or leads the last component
    // (".hidden"); either way the path is kept whole.
    if (dot == std::string_view::npos || dot <= start) {
        return std::string(path);
    }
    return std::string(path.substr(0, dot));
}

std::optional<std::string> readDataFile(const std::string& path, std::size_t maxBytes) {
    const FileDescriptor file(
        Watched::openat(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!file.isOpen()) {
        return std::nullopt;
    }
    return readRegularFile(file.get(), maxBytes);
}

std::optional<PlistDictionary> readPlist(const std::string& path) {
    const auto bytes = readDataFile(path);
    return bytes ? parsePropertyList(*bytes) : std::nullopt;
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        // Most names are plain ASCII, which needs no decoding (walks test every name).
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
        } else if (decodeUtf8(text, pos) < 0) {
            return false;
        }
    }
    return true;
}

std::string replacingInvalidUtf8(std::string_view text) {
    if (isValidUtf8(text)) {
        return std::string(text);
    }
    std::string result;
    // The 8 extra bytes are headroom, since each replaced byte grows to three.
    result.reserve(text.size() + 8);
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        if (decodeUtf8(text, pos) < 0) {
            result += "\xEF\xBF\xBD";
            // Resuming one byte past the start gives every bad byte its own U+FFFD: "\xC3("
            // becomes U+FFFD then "(".
            pos = start + 1;
        } else {
            result.append(text.substr(start, pos - start));
        }
    }
    return result;
}

std::map<std::string, std::string> parseKeyValues(std::string_view text) {
    std::map<std::string, std::string> values;
    // A single malformed byte anywhere rejects the whole text.
    if (!isValidUtf8(text)) {
        return values;
    }
    std::size_t lineStart = 0;
    const auto takeLine = [&](std::string_view line) {
        const auto eq = line.find('=');
        if (line.empty() || eq == std::string_view::npos) {
            return;
        }
        // Only the first "=" splits, so "a = b=c" maps "a" to "b=c"; "=x" gives an empty key, and
        // a repeated key keeps its last value.
        values[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    };
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t before = pos;
        const long cp = decodeUtf8(text, pos);
        if (isLineBreak(cp)) {
            // A CR LF pair ends two lines, the second one empty, which takeLine skips.
            takeLine(text.substr(lineStart, before - lineStart));
            lineStart = pos;
        }
    }
    // The last line is taken even without a trailing break.
    takeLine(text.substr(lineStart));
    return values;
}

std::map<std::string, std::string> readKeyValues(const std::string& path) {
    // Files over 1 MiB are not read and give an empty map.
    const auto text = readDataFile(path, 1024 * 1024);
    return text ? parseKeyValues(*text) : std::map<std::string, std::string>{};
}

}  // namespace tovra::FS
