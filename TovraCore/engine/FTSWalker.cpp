/*
 * Maps fts entry codes onto walk kinds and drives a DirectoryWalk with a visitor, honouring its
 * skip and stop answers.
 */
#include "TovraCore/engine/FTSWalker.hpp"

#include <fts.h>

#include <utility>

#include "TovraCore/platform/DirectoryWalk.hpp"

namespace tovra::FTSWalker {

Info infoFor(int ftsInfo) {
    switch (ftsInfo) {
        case FTS_D: return Info::directoryPre;
        case FTS_DP: return Info::directoryPost;
        case FTS_F: return Info::file;
        // A link whose target is missing is still reported as a link.
        case FTS_SL:
        case FTS_SLNONE: return Info::symlink;
        // Unlistable directories, errors and failed status reads all count as unreadable.
        case FTS_DNR:
        case FTS_ERR:
        case FTS_NS: return Info::unreadable;
        default: return Info::other;
    }
}

bool walk(const std::string& root, bool crossDevices, const std::function<Decision(const Entry&)>& visit,
          MountPointsNeverTouched neverTouched) {
    // Nothing is visited when the root cannot be walked.
    if (!DirectoryWalk::canWalk(root)) {
        return false;
    }
    DirectoryWalk walk(root, crossDevices, std::move(neverTouched));
    while (const Entry* entry = walk.next()) {
        const Decision decision = visit(*entry);
        if (decision == Decision::stop) {
            break;
        }
        if (decision == Decision::skip) {
            // Only meaningful on a directory's way in.
            walk.skipDirectory();
        }
    }
    return true;
}

}  // namespace tovra::FTSWalker
