#pragma once

// Moving a path to the user's Trash. The executor holds a `Trashing`; the production one is
// `SystemTrasher` (TovraCore/execution/SystemTrasher.hpp), and tests hand in their own.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TovraCore/platform/FileIdentity.hpp"
#include "TovraCore/platform/FolderIdentities.hpp"
#include "TovraCore/platform/MountTable.hpp"
#include "TovraCore/platform/TrashDirectory.hpp"
#include "TovraCore/platform/TrashResult.hpp"

namespace tovra {

class Trashing {
public:
    virtual ~Trashing() = default;

    /// Moves the item at the absolute `path` to the Trash, provided that at the moment of the move
    /// it is still the item `expected` describes (`isSameObject`: device, inode, kind, birth time and
    /// generation, read without following a symbolic link), and that neither it nor a folder on its way
    /// is one of `protectedFolders` ("trash.error.protectedFolder"). Never replaces anything, never
    /// copies, never throws: every refusal is a result with a reason, and the item then stays where it
    /// was. `beforeRename`, when given, is called with the Trash folder and the name claimed there right
    /// before the item is renamed; the item stays where it was ("trash.error.notRecorded") when it
    /// returns false.
    [[nodiscard]] virtual TrashResult trash(const std::string& path, const FileIdentity& expected,
                                            const FolderIdentities& protectedFolders,
                                            const BeforeTrashRename& beforeRename) = 0;

    /// The mount table as the next move will see it, so that what is done for an item before its move
    /// decides from the same table; null when it cannot be read. Read at every call here; a trasher that
    /// keeps the table over its moves hands that out.
    [[nodiscard]] virtual std::shared_ptr<const std::vector<MountTable::MountEntry>> currentMounts() {
        int error = 0;
        auto entries = MountTable::readMountTable(error);
        return entries ? std::make_shared<const std::vector<MountTable::MountEntry>>(std::move(*entries))
                       : nullptr;
    }

    /// The same with no protected folder and no call before the rename.
    [[nodiscard]] TrashResult trash(const std::string& path, const FileIdentity& expected) {
        return trash(path, expected, FolderIdentities{}, BeforeTrashRename{});
    }
};

}  // namespace tovra
