#pragma once

// The one walk of a path through its links, which every look that follows links takes (LinkTexts.hpp,
// the login entry's place): the way is walked from "/" one name at a time, a link's text read and
// walked in turn, with at most 40 links on it, as the kernel has it; ".." leaves the folder reached so
// far, which has no link on it. Before a name is looked up, the way so far must be one the look's
// AskRule allows: a way it refuses stops there, unread, and what lies beyond is known by the text alone.
// How each name is looked up, which links are followed, whether a final link is followed and whether
// missing folders are made are the walk's rules.

#include <sys/stat.h>

#include <compare>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/platform/AskRule.hpp"
#include "TovraCore/platform/FileDescriptor.hpp"
#include "TovraCore/platform/FileIdentity.hpp"

namespace tovra {

/// Where a path leads.
struct PathByLinkTexts {
    /// An absolute path without "." or ".." components: every link on the way replaced by its text, up
    /// to where the way reached a file system that may not be asked; from there on, the rest as written.
    std::string path;
    /// Whether the way reached a file system that may not be asked: `path` lies there, and links in its
    /// rest, which was never read, may lead elsewhere.
    bool isUnread = false;

    friend bool operator==(const PathByLinkTexts&, const PathByLinkTexts&) = default;
    friend auto operator<=>(const PathByLinkTexts&, const PathByLinkTexts&) = default;
};

/// Whether a final link is followed, as stat does, or is itself what the path names, as lstat has it.
enum class FinalLink { followed, kept };

/// How a walk looks up each name of its way.
enum class NameLookup {
    /// By the way so far, one call a name (readlinkat of the path reached): the fewest calls, for looks
    /// that walk many ways. A folder on the way swapped for a link between two of its calls, a few
    /// microseconds apart, would be passed through; what a name is, past being no link, is not read.
    byTheWay,
    /// In the folder reached before, held open (openat with O_PATH and O_NOFOLLOW, then fstat): a folder
    /// on the way swapped for a link since it was last seen is seen as a link, never passed through
    /// unawares, whenever the swap happens.
    inHeldFolder,
};

/// A link a walk met, for the rule of which links it follows.
struct LinkMet {
    /// The link's own status.
    const struct stat& link;
    /// The status of the folder that holds it.
    const struct stat& folder;
    /// Whether it is the last name left to walk: the path's last, or the last of a link's text met there.
    bool isLast = false;
};

struct WalkRules {
    NameLookup lookup = NameLookup::byTheWay;
    FinalLink finalLink = FinalLink::followed;
    /// Which links are followed; every one when empty. A link it refuses ends the walk, which fails.
    std::function<bool(const LinkMet&)> mayFollow;
    /// Whether a folder missing on the way is made (mode 0700) and looked up again, instead of ending
    /// the walk: never where a final link the walk followed leads.
    bool makesMissingFolders = false;
    /// Whether a missing last name is where the walk ends (no `status`, nothing `opened`), in the folder
    /// that would hold it, instead of a failure.
    bool reachesMissingLastName = false;
    // A walk that judges its links or makes folders holds its folders, whatever `lookup` says: it reads
    // their owners, and makes a folder in the one it holds.
};

/// Where a walk ended. With held folders and a way read to its end, what it reached is open.
struct WalkEnd {
    PathByLinkTexts reached;
    /// What the way reached, opened without reading rights (O_PATH) and without following it: a link
    /// when the final link was kept. Not open when the way is unread, the last name missing or the walk
    /// by the way.
    FileDescriptor opened;
    /// The status of what `opened` is; absent where it is not open.
    std::optional<struct stat> status;
    /// The folder that holds what the way reached, open (O_PATH), and its name there: not open where the
    /// way ended on "/" or "..", where there is no name.
    FileDescriptor holder;
    std::string name;
    /// The folders that really hold what the way reached, by device, inode and kind, the nearest first
    /// and "/" last: those the way passed through to it, a link standing for where it led.
    std::vector<FileIdentity> folders;
    /// Whether the path's last name (or the last of a link's text met there) was a link the walk
    /// followed: what the way reached is where that link leads.
    bool isPastFinalLink = false;
};

/// Walks the absolute `path` by `rules`, asking `mayAsk` before each name is looked up. Absent where
/// realpath (or, with the final link kept, lstat after it) would fail on what it reads: a component that
/// is missing (but for a last one `rules` reaches) or cannot be looked at, a file with more after it,
/// more than 40 links on the way, a link text that is empty or too long, a link `rules` does not follow,
/// a relative path. A way `mayAsk` refuses ends where it was refused, unread.
[[nodiscard]] std::optional<WalkEnd> walkPath(std::string_view path, const AskRule& mayAsk,
                                              const WalkRules& rules = {});

}  // namespace tovra
