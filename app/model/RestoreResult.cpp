/*
 * Turns a restorer's outcome into the history page's result and works out two folder paths for a
 * put back. The first is a chosen destination with its parent folder followed through links. The
 * second is the folder a choice of another place opens at. Both paths go through an AskRule, so a
 * file system that has not answered is not looked at.
 */
#include "app/model/RestoreResult.hpp"

#include <sys/stat.h>

#include <utility>

#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/LinkTexts.hpp"
#include "TovraCore/platform/PathWalk.hpp"
#include "app/model/L10n.hpp"
#include "app/model/PathText.hpp"

namespace tovra::app {

std::optional<RestoreResult> restoreResultFor(const RestoreOutcome& outcome) {
    using Kind = RestoreOutcome::Kind;
    switch (outcome.kind) {
        case Kind::restored:
            // A restored outcome without a path still counts as a success, with empty text.
            return RestoreResult::success(QString::fromStdString(outcome.restoredPath.value_or("")));
        case Kind::failed:
            return RestoreResult::failure(PathText::lineWithWholePaths(outcome.failure.value_or(LocalizedText{})));
        case Kind::notInTrash:
            return RestoreResult::failure(L10n::text(QStringLiteral("history.restore.notInTrash")));
        case Kind::identityChanged:
            return RestoreResult::failure(L10n::text(QStringLiteral("history.restore.identityChanged")));
        // No result means the page should ask for another place. Falling out of the switch also
        // gives no result.
        case Kind::destinationOccupied:
        case Kind::parentMissing: return std::nullopt;
    }
    return std::nullopt;
}

std::string canonicalRestoreDestination(const std::string& chosen, const AskRule& mayAsk) {
    const std::string name = FS::lastPathComponent(chosen);
    // These names cannot be appended to a resolved folder, so the choice is returned as written.
    if (name.empty() || name == "/" || name == "." || name == "..") {
        return chosen;
    }
    const auto folder = followLinkTexts(FS::parentPath(chosen), mayAsk);
    if (!folder) {
        return chosen;
    }
    // The root case avoids a double slash: folder "/" and name "a" give "/a", while folder
    // "/Users/x" gives "/Users/x/a".
    return (folder->path == "/" ? std::string() : folder->path) + "/" + name;
}

std::string putBackStartFolder(const std::string& place, const std::string& home, FileSystemAnswers& answers,
                               std::stop_token stop) {
    const AskRule mayAsk(answers, std::move(stop));
    // Followed as the folder choice follows it, each way asked before it is looked at.
    WalkRules rules;
    rules.lookup = NameLookup::inHeldFolder;
    // The loop climbs one folder at a time: for "/a/b/c" it tries "/a/b", then "/a", then "/". A
    // place that does not start with "/" skips the loop and gets `home`.
    for (std::string folder = FS::parentPath(place); folder.starts_with('/'); folder = FS::parentPath(folder)) {
        const auto reached = walkPath(folder, mayAsk, rules);
        // A folder is taken only when it was reached, was read, has a status, and that status is a
        // directory.
        if (reached && !reached->reached.isUnread && reached->status && S_ISDIR(reached->status->st_mode)) {
            return folder;
        }
        // Stops after "/", since going up from the root would try the same folder again.
        if (folder == "/") {
            break;
        }
    }
    return home;
}

}  // namespace tovra::app
