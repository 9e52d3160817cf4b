#pragma once

// The production Trash mover: our own implementation of the freedesktop.org Trash specification,
// done by `moveToTrash` (TovraCore/platform/TrashMove.hpp).
//
// An item on the mount of the home Trash goes to "<data home>/Trash" with its absolute path in the
// info file; an item on another mount (another device, or a bind mount of the home's own) goes to
// the Trash at the top folder of its own mount ("$top/.Trash/$uid" or "$top/.Trash-$uid", see
// TrashDirectory) with its path relative to that top folder. Nothing is ever copied between mounts:
// without a usable Trash on the item's mount the move is refused. The item's parent is reached by
// descriptors, component by component, never through a symbolic link, and the item is moved relative
// to that descriptor.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TovraCore/execution/Trashing.hpp"
#include "TovraCore/platform/FileSystemCalls.hpp"
#include "TovraCore/platform/MountTableWatch.hpp"
#include "TovraCore/platform/NoReplaceRename.hpp"

namespace tovra {

class SystemTrasher final : public Trashing {
public:
    /// The Trash of this process's user, with the home Trash in the data home ($XDG_DATA_HOME when
    /// it is an absolute path, else ~/.local/share) as it is when the trasher is made.
    SystemTrasher();

    /// The home Trash in the folder `dataHome` instead, with the info files written and the items
    /// renamed through `calls` (which must outlive the trasher).
    explicit SystemTrasher(std::string dataHome, const FileSystemCalls& calls = FileSystemCalls::system())
        : dataHome_(std::move(dataHome)), calls_(&calls) {}

    using Trashing::trash;
    /// `moveToTrash` with this trasher's data home (refusals included). The names each move finds
    /// taken are remembered for the trasher's later moves, so a run of many items of one name claims
    /// a few names per item, not one per item already in the Trash; and the mount table is read again
    /// only when the kernel reports a change, so that a move does not read and parse every mount line;
    /// and a disk that refused the no-replace rename is not asked for it again.
    [[nodiscard]] TrashResult trash(const std::string& path, const FileIdentity& expected,
                                    const FolderIdentities& protectedFolders,
                                    const BeforeTrashRename& beforeRename) override;

    /// The table the trasher's moves look at, read again only when the kernel reports a change.
    [[nodiscard]] std::shared_ptr<const std::vector<MountTable::MountEntry>> currentMounts() override {
        int error = 0;
        return mounts_.entries(error);
    }

    /// What the trasher's moves learnt of the Trash's names, and how many names they claimed.
    [[nodiscard]] const TrashNames& names() const { return names_; }
    /// The mount table the trasher's moves look at.
    [[nodiscard]] const MountTableWatch& mountTable() const { return mounts_; }

private:
    std::string dataHome_;
    TrashNames names_;
    MountTableWatch mounts_;
    NoReplaceRefusals renameRefusals_;
    const FileSystemCalls* calls_ = &FileSystemCalls::system();
};

}  // namespace tovra
