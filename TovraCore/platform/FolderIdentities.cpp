#include "TovraCore/platform/FolderIdentities.hpp"

namespace tovra {

void FolderIdentities::insert(const FileIdentity& identity) {
    const std::pair node{identity.device, identity.inode};
    const auto at = std::lower_bound(nodes_.begin(), nodes_.end(), node);
    if (at == nodes_.end() || *at != node) {
        nodes_.insert(at, node);
    }
}

bool FolderIdentities::contains(const FileIdentity& identity) const {
    return std::binary_search(nodes_.begin(), nodes_.end(), std::pair{identity.device, identity.inode});
}

}  // namespace tovra
