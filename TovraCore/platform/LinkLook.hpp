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
    /// Folders and links read in all, the shallower levels first: what can lead out of the folder. A
    /// regular file (or any other entry that is neither) is listed with its folder and never counted.
    std::size_t foldersAndLinks = 0;

    friend bool operator==(const LookBounds&, const LookBounds&) = default;
};

/// A link that a look found leading out of the folder.
struct LinkOut {
    /// Where it leads (`followLinkTexts`).
    PathByLinkTexts target;
    /// Where the link lies: its path below the folder looked into, after the folder's own place (see
    /// `lookForLinks`), names joined by "/".
    std::string place;

    friend bool operator==(const LinkOut&, const LinkOut&) = default;
};

/// What a look into a folder found.
struct LinkLook {
    /// Where the links lead, where that lies outside the folder, each target once, in the order met. A
    /// link that leads nowhere is left out.
    std::vector<LinkOut> links;
    /// The folders and links read.
    std::size_t foldersAndLinksRead = 0;
    /// Whether the look stopped at its bound of folders and links with some still unread.
    bool isCutShort = false;

    friend bool operator==(const LinkLook&, const LinkLook&) = default;
};

/// Whether the folder at `place` (a relative path, names joined by "/") is one of `passedOver`: relative
/// paths whose components are names, or "*" for any one name ("storage/volumes/*/_data").
[[nodiscard]] bool isPassedOver(std::string_view place, const std::vector<std::string_view>& passedOver);

/// Whether `place` is one of `passedOver` or lies in one (`isPassedOver` of one of its leading parts).
[[nodiscard]] bool liesInPassedOver(std::string_view place, const std::vector<std::string_view>& passedOver);

/// Looks into the folder at `canonicalPath` (an absolute path without links) level by level within
/// `bounds`. `place` is where the folder lies in what the look is made for (a store; "" for the store
/// itself), and the places of the folders below it follow from it. Folders are entered without following
/// a link (a folder below that other mounts show is entered all the same), except those whose place is
/// one of `passedOver` (`isPassedOver`: a store's bulk, whose entries are its own and many) and those
/// that `answers` do not let be asked (`FileSystemAnswers::mayAsk`: a file system that may not answer is
/// asked first, and one that did not answer is never looked at); one that cannot be read is passed
/// over. Only the links' targets are examined: the other entries cost their name in the listing, or one
/// status where the file system gives no type with it. Nothing is read when the folder itself may not
/// be asked.
[[nodiscard]] LinkLook lookForLinks(const std::string& canonicalPath, const LookBounds& bounds,
                                    const std::vector<std::string_view>& passedOver,
                                    FileSystemAnswers& answers, std::string_view place = {},
                                    std::stop_token stop = {});

}  // namespace tovra
