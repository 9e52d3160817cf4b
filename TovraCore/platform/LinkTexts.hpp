#pragma once

// Where a path leads, worked out from the texts of the symbolic links on its way, one component at a
// time: each link's text is read (readlinkat) by the way resolved so far, which has no link on it, so
// that nothing is asked of where the link leads; and no file system that may not answer (a network
// share, FUSE, an automount point; see MountTable::mayNotAnswer) is ever asked. realpath would ask every
// file system on the way, and wait as long as a silent share does; here a way that reaches one stops
// there, and what lies beyond is known by the text alone.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/platform/MountTable.hpp"

namespace tovra {

/// Where a path leads.
struct PathByLinkTexts {
    /// An absolute path without "." or ".." components: every link on the way replaced by its text, up
    /// to where the way reached a file system that may not answer; from there on, the rest as written.
    std::string path;
    /// Whether the way reached a file system that may not answer: `path` lies there, and links in its
    /// rest, which was never read, may lead elsewhere.
    bool isUnread = false;

    friend bool operator==(const PathByLinkTexts&, const PathByLinkTexts&) = default;
};

/// Whether nothing may be asked of a path (absolute, as written): it lies on, or its way crosses, a file
/// system that may not answer.
using MustNotAsk = std::function<bool(std::string_view path)>;

/// Where the absolute `path` leads (a final link followed too), asking nothing of a path for which
/// `mustNotAsk` holds: the way stops there, `isUnread`. Absent where realpath would fail on what it
/// reads: a component that is missing or cannot be read, a file with more after it, more than 40 links
/// on the way, a relative path.
[[nodiscard]] std::optional<PathByLinkTexts> followLinkTextsAvoiding(std::string_view path,
                                                                     const MustNotAsk& mustNotAsk);

/// `followLinkTextsAvoiding`, asking nothing where `mayNotAnswer` (mount entries) says the way crosses a file
/// system that may not answer (`MountTable::passesWhereMayNotAnswer`).
[[nodiscard]] std::optional<PathByLinkTexts> followLinkTexts(
    std::string_view path, const std::vector<MountTable::MountEntry>& mayNotAnswer);

/// `resolvedFolderPath` (UserFolders.hpp) read the same way: `path` with every link on its way
/// resolved, where its deepest existing part leads with the missing rest after it; past a file system
/// that may not answer, the rest as written. Unchanged when not even "/" resolves.
[[nodiscard]] std::string resolvedFolderPathByLinkTexts(
    std::string_view path, const std::vector<MountTable::MountEntry>& mayNotAnswer);

}  // namespace tovra
