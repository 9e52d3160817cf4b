/*
 * Lists a folder's entries and keeps those that are directories with valid UTF-8 names, pairing
 * each name with its full path.
 */
#include "TovraCore/adapters/CandidateFolders.hpp"

#include "TovraCore/platform/FS.hpp"

namespace tovra {

std::vector<CandidateFolder> candidateFolders(const std::string& folder) {
    std::vector<CandidateFolder> candidates;
    for (auto& name : FS::contentsOfDirectory(folder)) {
        std::string path = folder + "/" + name;
        if (FS::isValidUtf8(name) && FS::isDirectory(path)) {
            candidates.push_back({std::move(name), std::move(path)});
        }
    }
    return candidates;
}

}  // namespace tovra
