#pragma once

// The production Trash mover: our own implementation of the freedesktop.org Trash specification.
//
// An item on the device of the home Trash goes to "<data home>/Trash" with its absolute path in the
// info file; an item on another device goes to the Trash at the top folder of its own device
// ("$top/.Trash/$uid" or "$top/.Trash-$uid", see TrashDirectory) with its path relative to that top
// folder. Nothing is ever copied between devices: without a usable Trash on the item's device the
// move is refused. The item's parent is reached by descriptors, component by component, never
// through a symbolic link, and the item is moved relative to that descriptor.

#include <string>

#include "TovraCore/execution/Trashing.hpp"

namespace tovra {

class SystemTrasher final : public Trashing {
public:
    /// The Trash of this process's user, with the home Trash in the data home ($XDG_DATA_HOME when
    /// it is an absolute path, else ~/.local/share) as it is when the trasher is made.
    SystemTrasher();

    /// The home Trash in the folder `dataHome` instead.
    explicit SystemTrasher(std::string dataHome) : dataHome_(std::move(dataHome)) {}

    /// Refusals: "trash.error.badPath" (not a plain absolute path), ".missing", ".unreadable" (the
    /// item or a folder on its way cannot be examined, or the mount table cannot be read for a
    /// folder), ".parentChanged" (a folder on its way is a link or not a folder), ".identityChanged",
    /// ".crossDevice" (a mount point; a folder with another file system mounted anywhere inside it,
    /// which emptying the Trash would wipe; or a rename the system could only do by copying),
    /// ".noTrashOnDevice", ".trashUnusable", ".trashPathNotText" (the Trash's path is not UTF-8, so
    /// the result could not be recorded), ".noFreeName", ".moveFailed". The data home is looked at
    /// only for items on its own device, and created (mode 0700) then when missing.
    [[nodiscard]] TrashResult trash(const std::string& path, const FileIdentity& expected) override;

private:
    std::string dataHome_;
};

}  // namespace tovra
