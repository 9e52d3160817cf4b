#pragma once

// Folders known by their device and inode, whatever path reaches them: a symbolic link to a folder, a
// bind mount of it or of a folder above it, or its own path all lead to one identity.

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "TovraCore/platform/FileIdentity.hpp"

namespace tovra {

/// A set of folders by device and inode (kind and birth time are not compared: the entries a path
/// passes through are looked up in it one by one). It may grow to one entry for each link of a store
/// that leads out, so an insertion costs a look-up, not a move of what is there.
class FolderIdentities {
public:
    void insert(const FileIdentity& identity);

    [[nodiscard]] bool contains(const FileIdentity& identity) const;
    /// Whether one of `identities` is in the set.
    [[nodiscard]] bool containsAny(const std::vector<FileIdentity>& identities) const {
        return std::any_of(identities.begin(), identities.end(),
                           [this](const FileIdentity& identity) { return contains(identity); });
    }
    [[nodiscard]] bool empty() const { return nodes_.empty(); }

    friend bool operator==(const FolderIdentities&, const FolderIdentities&) = default;

private:
    /// Device and inode, each once.
    std::set<std::pair<std::uint64_t, std::uint64_t>> nodes_;
};

}  // namespace tovra
