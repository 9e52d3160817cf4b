#pragma once

// A bounded look into a folder for the symbolic links it holds and where they lead. A tool that keeps
// its data in a folder may keep part of it elsewhere through a link (mail or container storage given
// a bigger disk), and what lies there is the tool's data all the same.

#include <cstddef>
#include <string>
#include <vector>

namespace tovra {

/// How far a look goes.
struct LookBounds {
    /// Levels below the folder whose entries are read: 1 reads the folder's own entries only.
    std::size_t depth = 1;
    /// Entries read in all; the shallower levels are read first.
    std::size_t entries = 0;

    friend bool operator==(const LookBounds&, const LookBounds&) = default;
};

/// What a look found.
struct LinksWithin {
    /// The real paths (links resolved) of what the links lead to, where that lies outside the folder,
    /// each once, in the order met. A link that leads nowhere is left out.
    std::vector<std::string> targets;
    /// The entries read.
    std::size_t entriesRead = 0;
    /// Whether the look stopped at its bound of entries with some still unread.
    bool isCutShort = false;

    friend bool operator==(const LinksWithin&, const LinksWithin&) = default;
};

/// Looks into the folder at `canonicalPath` (an absolute path without links) level by level within
/// `bounds`. Folders are entered without following a link (a folder below that other mounts show is
/// entered all the same); one that cannot be read is passed over. Only the links' targets are
/// examined: the other entries cost their name in the listing, or one status where the file system
/// gives no type with it.
[[nodiscard]] LinksWithin linksWithin(const std::string& canonicalPath, const LookBounds& bounds);

}  // namespace tovra
