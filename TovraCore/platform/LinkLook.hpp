#pragma once

// A bounded look into a folder for the symbolic links it holds and where they lead. A tool that keeps
// its data in a folder may keep part of it elsewhere through a link (mail or container storage given
// a bigger disk), and what lies there is the tool's data all the same. The look follows the job's rule
// for file systems that may not answer (FileSystemAnswers): one that answered is looked into like a
// local disk, one that did not is neither entered nor looked at, and where a link leads is worked out
// from the texts of the links on the way (LinkTexts.hpp).

#include <cstddef>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/LinkTexts.hpp"

namespace tovra {

/// How far a look goes.
struct LookBounds {
    /// Levels below the folder whose entries are read: 1 reads the folder's own entries only.
    std::size_t depth = 1;
    /// Entries read in all; the shallower levels are read first.
    std::size_t entries = 0;

    friend bool operator==(const LookBounds&, const LookBounds&) = default;
};

/// What a look into a folder found.
struct LinkLook {
    /// Where the links lead (`followLinkTexts`), where that lies outside the folder, each once, in the
    /// order met. A link that leads nowhere is left out.
    std::vector<PathByLinkTexts> targets;
    /// The entries read.
    std::size_t entriesRead = 0;
    /// Whether the look stopped at its bound of entries with some still unread.
    bool isCutShort = false;

    friend bool operator==(const LinkLook&, const LinkLook&) = default;
};

/// Looks into the folder at `canonicalPath` (an absolute path without links) level by level within
/// `bounds`. Folders are entered without following a link (a folder below that other mounts show is
/// entered all the same), except those named one of `passedOver` (a store's bulk, whose entries are
/// its own and many) and those that `answers` do not let be asked (`FileSystemAnswers::mayAsk`: a file
/// system that may not answer is asked first, and one that did not answer is never looked at); one that
/// cannot be read is passed over. Only the links' targets are examined: the other entries cost their
/// name in the listing, or one status where the file system gives no type with it. Nothing is read
/// when the folder itself may not be asked.
[[nodiscard]] LinkLook lookForLinks(const std::string& canonicalPath, const LookBounds& bounds,
                                    const std::vector<std::string_view>& passedOver,
                                    FileSystemAnswers& answers, std::stop_token stop = {});

}  // namespace tovra
