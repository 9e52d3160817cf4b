#include "TovraCore/engine/FTSWalker.hpp"

#include <fts.h>

#include <cstring>
#include <memory>

#include "TovraCore/engine/FS.hpp"

namespace tovra::FTSWalker {

Info infoFor(int ftsInfo) {
    switch (ftsInfo) {
        case FTS_D: return Info::directoryPre;
        case FTS_DP: return Info::directoryPost;
        case FTS_F: return Info::file;
        case FTS_SL:
        case FTS_SLNONE: return Info::symlink;
        case FTS_DNR:
        case FTS_ERR:
        case FTS_NS: return Info::unreadable;
        default: return Info::other;
    }
}

bool walk(const std::string& root, bool crossDevices, const std::function<Decision(const Entry&)>& visit) {
    // fts wants a writable, null-terminated vector of paths.
    std::string rootCopy = root;
    char* paths[] = {rootCopy.data(), nullptr};
    const int options = FTS_PHYSICAL | FTS_NOCHDIR | (crossDevices ? 0 : FTS_XDEV);
    const std::unique_ptr<FTS, int (*)(FTS*)> fts(::fts_open(paths, options, nullptr), &::fts_close);
    if (!fts) {
        return false;
    }
    // The root's fts name is the whole root path; its last component is taken once here.
    const std::string rootName = FS::lastPathComponent(root);
    Entry entry;
    while (FTSENT* node = ::fts_read(fts.get())) {
        entry.path = std::string_view(node->fts_path, node->fts_pathlen);
        entry.level = node->fts_level;
        entry.name = entry.level == 0 ? std::string_view(rootName)
                                      : std::string_view(node->fts_name, node->fts_namelen);
        entry.info = infoFor(node->fts_info);
        if (node->fts_statp != nullptr) {
            entry.stat = *node->fts_statp;
        } else {
            std::memset(&entry.stat, 0, sizeof entry.stat);
        }
        const Decision decision = visit(entry);
        if (decision == Decision::stop) {
            break;
        }
        if (decision == Decision::skip) {
            ::fts_set(fts.get(), node, FTS_SKIP);
        }
    }
    return true;
}

}  // namespace tovra::FTSWalker
