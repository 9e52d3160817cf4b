#pragma once

// Where a path leads, the one way the core follows a path's links: the way is walked from "/" one name
// at a time, a link's text read and walked in turn. Before a name is looked up, the way so far must be
// one that may be asked: with the job's answers (FileSystemAnswers::mayAsk), every file system that may
// not answer on it (a network share, FUSE, an automount point, a virtual machine's share) has answered,
// and one not asked yet is asked then, within the deadline. A way that reaches one that did not answer
// stops there, and what lies beyond is known by the text alone. realpath would ask every file system on
// the way and wait as long as a silent one does.
//
// `followPath`, which the checks right before a move use, looks each name up in the folder it reached
// before, held open (openat with O_PATH and O_NOFOLLOW): a folder on the way swapped for a link since it
// was last seen is seen as a link, never passed through unawares, whenever the swap happens.
// `followLinkTexts` reads each name by the way so far, one call a name (readlinkat): a folder on the way
// swapped for a link between two of its calls, a few microseconds apart, would be passed through.

#include <compare>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/platform/FileDescriptor.hpp"
#include "TovraCore/platform/FileIdentity.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"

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

/// A path's way walked to its end.
struct FollowedPath {
    PathByLinkTexts reached;
    /// What `reached.path` names, opened without reading rights (O_PATH) and without following it: a
    /// link when the final link was kept. Not open when the way is unread.
    FileDescriptor opened;
    /// The folders that really hold what the way reached, by device, inode and kind, the nearest
    /// first and "/" last: those the way passed through to it, a link standing for where it led.
    std::vector<FileIdentity> folders;
};

/// Where the absolute `path` leads, walked as this file says. Absent where realpath (or, with the final
/// link kept, lstat after it) would fail on what it reads: a component that is missing or cannot be
/// looked at, a file with more after it, more than 40 links on the way, a link text that is empty or too
/// long, a relative path. A stop while a file system is being asked ends the way there, unread.
[[nodiscard]] std::optional<FollowedPath> followPath(std::string_view path, FileSystemAnswers& answers,
                                                     FinalLink finalLink = FinalLink::followed,
                                                     std::stop_token stop = {});

/// Where the absolute `path` leads (a final link followed), as `followPath` finds it, read by the way so
/// far (see above).
[[nodiscard]] std::optional<PathByLinkTexts> followLinkTexts(std::string_view path,
                                                             FileSystemAnswers& answers,
                                                             std::stop_token stop = {});

/// Whether nothing may be asked of a path (absolute, as written).
using MustNotAsk = std::function<bool(std::string_view path)>;

/// `followLinkTexts` deciding by a rule of the caller's instead of a job's answers: nothing is asked of
/// a path for which `mustNotAsk` holds, and the way stops there, unread. For the move, which decides
/// from its own reach.
[[nodiscard]] std::optional<PathByLinkTexts> followLinkTextsAvoiding(std::string_view path,
                                                                     const MustNotAsk& mustNotAsk);

/// `path` (absolute) with every link on its way resolved (`followLinkTexts`): where its deepest existing
/// part leads, with the missing rest after it; past a file system that may not be asked, the rest as
/// written. Unchanged when not even "/" resolves.
[[nodiscard]] std::string resolvedFolderPath(std::string_view path, FileSystemAnswers& answers,
                                             std::stop_token stop = {});

/// `path` (absolute) with every link on the way to its last component resolved (`resolvedFolderPath` of
/// its folder), and that component as it is: a link there stays a link.
[[nodiscard]] std::string withResolvedParent(std::string_view path, FileSystemAnswers& answers,
                                             std::stop_token stop = {});

/// Asks at once (`FileSystemAnswers::askOnTheWays`) every file system that may not answer which the ways
/// of `paths` and of `folders` meet, links followed by their texts, and those mounted anywhere inside
/// where each of `folders` leads: one deadline for all of them instead of one per file system. Where a
/// way passes one that answered it is followed on, and what it meets then is asked in the next round.
/// Nothing already asked is asked again.
void askAlongTheWays(const std::vector<std::string>& paths, const std::vector<std::string>& folders,
                     FileSystemAnswers& answers, std::stop_token stop = {});

}  // namespace tovra
