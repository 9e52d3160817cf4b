#include "TovraCore/engine/FileMeasurer.hpp"

#include <algorithm>

#include "TovraCore/engine/FTSWalker.hpp"
#include "TovraCore/model/Saturating.hpp"
#include "TovraCore/platform/FS.hpp"

namespace tovra {
namespace {

std::int64_t allocatedBytesOf(const struct stat& st) {
    return saturatingMul(static_cast<std::int64_t>(st.st_blocks), 512);
}

}  // namespace

MeasureResult FileMeasurer::measure(const std::string& path, const SkipNames& skipNames,
                                    std::stop_token stop) const {
    MeasureResult result;
    const auto root = FS::lstat(path);
    if (!root) {
        result.rootMissing = true;
        return result;
    }
    if (S_ISLNK(root->st_mode)) {
        return result;
    }
    if (S_ISDIR(root->st_mode) && !FS::isReadableDirectory(path)) {
        result.rootUnreadable = true;
        return result;
    }

    std::int64_t newestSeconds = 0;
    InodeLedger* const ledgerPtr = ledger.get();
    const bool checkSkipNames = !skipNames.empty();
    const bool started = FTSWalker::walk(path, false, [&](const FTSWalker::Entry& entry) {
        if (stop.stop_requested()) {
            result.cancelled = true;
            return FTSWalker::Decision::stop;
        }
        const struct stat& st = entry.stat;
        switch (entry.info) {
            case FTSWalker::Info::directoryPre:
                if (entry.level > 0 && checkSkipNames && skipNames.contains(entry.name)) {
                    return FTSWalker::Decision::skip;
                }
                return FTSWalker::Decision::continueWalk;
            case FTSWalker::Info::directoryPost:
                result.allocatedBytes = saturatingAdd(result.allocatedBytes, allocatedBytesOf(st));
                return FTSWalker::Decision::continueWalk;
            case FTSWalker::Info::unreadable:
                result.unreadableEntries = saturatingAdd(result.unreadableEntries, 1);
                // A directory that cannot be listed still has its status and its own blocks, and the
                // walk reports it no second time on the way out: count them here.
                if (S_ISDIR(st.st_mode)) {
                    result.allocatedBytes = saturatingAdd(result.allocatedBytes, allocatedBytesOf(st));
                }
                return FTSWalker::Decision::continueWalk;
            case FTSWalker::Info::file:
                // Only files with more than one link can have been met before; the rest never lock.
                if (ledgerPtr != nullptr && st.st_nlink >= 2 &&
                    !ledgerPtr->insert(FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                                                    static_cast<std::uint64_t>(st.st_ino), FileKind::file})) {
                    result.hardLinkedSkipped = saturatingAdd(result.hardLinkedSkipped, 1);
                    return FTSWalker::Decision::continueWalk;
                }
                result.fileCount = saturatingAdd(result.fileCount, 1);
                result.logicalBytes =
                    saturatingAdd(result.logicalBytes, static_cast<std::int64_t>(st.st_size));
                newestSeconds = std::max<std::int64_t>(newestSeconds, st.st_mtim.tv_sec);
                [[fallthrough]];
            case FTSWalker::Info::symlink:
            case FTSWalker::Info::other:
                result.allocatedBytes = saturatingAdd(result.allocatedBytes, allocatedBytesOf(st));
                return FTSWalker::Decision::continueWalk;
        }
        return FTSWalker::Decision::continueWalk;
    });
    if (!started) {
        result.rootUnreadable = true;
    }
    if (newestSeconds >= 1) {
        result.newestModification = dateFromSeconds(newestSeconds);
    }
    return result;
}

}  // namespace tovra
