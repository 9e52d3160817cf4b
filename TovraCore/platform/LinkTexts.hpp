#pragma once

// Where a path leads, the way the core follows a path's links: walked one name at a time (PathWalk.hpp),
// a name looked up only where the look's AskRule allows it. With the job's answers as the rule
// (FileSystemAnswers::mayAsk), every file system that may not answer on the way so far (a network
// share, FUSE, an automount point, a virtual machine's share) has answered before a name there is
// looked up, and one not asked yet is asked then, within the deadline. A way that reaches one that did
// not answer stops there, and what lies beyond is known by the text alone. realpath would ask every
// file system on the way and wait as long as a silent one does.
//
// `followPath`, which the checks right before a move use, looks each name up in the folder it reached
// before, held open (NameLookup::inHeldFolder). `followLinkTexts` reads each name by the way so far
// (NameLookup::byTheWay), one call a name.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/platform/AskRule.hpp"
#include "TovraCore/platform/FileDescriptor.hpp"
#include "TovraCore/platform/FileIdentity.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/PathWalk.hpp"

namespace tovra {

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

/// Where the absolute `path` leads, walked as this file says, asking only what `mayAsk` allows (a
/// job's answers, or the rule of a look of its own). Absent where realpath (or, with the final link kept,
/// lstat after it) would fail on what it reads: a component that is missing or cannot be looked at, a
/// file with more after it, more than 40 links on the way, a link text that is empty or too long, a
/// relative path. A stop of the job's asking (the rule's) ends the way there, unread.
[[nodiscard]] std::optional<FollowedPath> followPath(std::string_view path, const AskRule& mayAsk,
                                                     FinalLink finalLink = FinalLink::followed);

/// Where the absolute `path` leads (a final link followed), as `followPath` finds it, read by the way so
/// far (see above).
[[nodiscard]] std::optional<PathByLinkTexts> followLinkTexts(std::string_view path, const AskRule& mayAsk);

/// `path` (absolute) with every link on its way resolved (`followLinkTexts`): where its deepest existing
/// part leads, with the missing rest after it; past a file system that may not be asked, the rest as
/// written. Unchanged when not even "/" resolves.
[[nodiscard]] std::string resolvedFolderPath(std::string_view path, const AskRule& mayAsk);

/// `path` (absolute) with every link on the way to its last component resolved (`resolvedFolderPath` of
/// its folder), and that component as it is: a link there stays a link.
[[nodiscard]] std::string withResolvedParent(std::string_view path, const AskRule& mayAsk);

/// Asks at once (`FileSystemAnswers::askOnTheWays`) every file system that may not answer which the ways
/// of `paths` and of `folders` meet, links followed by their texts, and those mounted anywhere inside
/// where each of `folders` leads: one deadline for all of them instead of one per file system. Where a
/// way passes one that answered it is followed on, and what it meets then is asked in the next round.
/// Nothing already asked is asked again.
void askAlongTheWays(const std::vector<std::string>& paths, const std::vector<std::string>& folders,
                     FileSystemAnswers& answers, std::stop_token stop = {});

}  // namespace tovra
