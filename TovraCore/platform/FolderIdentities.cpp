/*
 * Stores only device and inode pairs in an ordered set; inserting a pair already present changes
 * nothing.
 */
#include "TovraCore/platform/FolderIdentities.hpp"

namespace tovra {

void FolderIdentities::insert(const FileIdentity& identity) {
    nodes_.emplace(identity.device, identity.inode);
}

bool FolderIdentities::contains(const FileIdentity& identity) const {
    return nodes_.contains({identity.device, identity.inode});
}

}  // namespace tovra
