#pragma once

// Reaching a folder by descriptors, one path component at a time, never through a symbolic link.
// Acting relative to such a descriptor (fstatat, renameat2, openat) acts on the folder that was
// walked, even if a component of its path is swapped for a link afterwards.

#include <cstddef>
#include <deque>
#include <string_view>
#include <utility>
#include <vector>

#include "TovraCore/platform/FileDescriptor.hpp"
#include "TovraCore/platform/MountTable.hpp"
#include "TovraCore/platform/MountTableWatch.hpp"
#include "TovraCore/platform/Placement.hpp"

namespace tovra {

/// A path in the plain form that is walked: absolute, not "/", no empty, "." or ".." component,
/// no trailing slash and no NUL byte.
[[nodiscard]] bool isPlainAbsolutePath(std::string_view path);

/// A folder reached from "/" one component at a time, each opened (O_PATH, so only search permission
/// is needed) relative to the one before with O_NOFOLLOW | O_DIRECTORY. Whatever the depth, it holds
/// a bounded number of descriptors: the last few folders of the way and the top folder of the mount
/// that holds the last one.
class FolderDescent {
public:
    /// Walks `folderPath` ("/" or a plain absolute path), keeping the last `kept` folders (at least 1).
    /// Where the mount table is needed, it is that of `mounts` when given (which must outlive the
    /// descent), else read once.
    [[nodiscard]] static FolderDescent walk(std::string_view folderPath, std::size_t kept = 1,
                                            MountTableWatch* mounts = nullptr);

    /// errno of the first component that failed: ENOENT when missing, ENOTDIR when it is a file or a
    /// symbolic link, EACCES when a folder cannot be searched, EINVAL for a path not in plain form;
    /// 0 when the whole path was walked. The other members are meaningful only then.
    [[nodiscard]] int error() const { return error_; }
    [[nodiscard]] bool isComplete() const { return error_ == 0; }

    /// The folder `stepsUp` components above the last one (0: the last itself). Needs `stepsUp` below
    /// both the number of folders kept and `depth() + 1`.
    [[nodiscard]] const FileDescriptor& folder(std::size_t stepsUp = 0) const;
    /// The number of components of the path walked (0 for "/").
    [[nodiscard]] std::size_t depth() const { return depth_; }
    /// The place of the last folder.
    [[nodiscard]] const Placement& placement() const { return placement_; }
    /// The identities of the folders walked, from "/" down to the last: every folder that holds what
    /// lies in the last one.
    [[nodiscard]] const std::vector<FileIdentity>& identities() const { return identities_; }
    /// The highest folder of the way in the same place as the last one, and the number of components
    /// of its path: the top folder of the last folder's mount, "/" at most.
    [[nodiscard]] const FileDescriptor& mountTop() const { return mountTop_; }
    [[nodiscard]] std::size_t mountTopDepth() const { return mountTopDepth_; }
    /// Hands the last folder's descriptor over; the walk's folders are not to be used afterwards.
    [[nodiscard]] FileDescriptor releaseLast() { return std::move(folders_.back()); }
    /// The mount table, when the walk had to read it; for places of entries below the last folder.
    [[nodiscard]] MountTable::LazyTable& mountTable() { return table_; }

private:
    int error_ = 0;
    std::deque<FileDescriptor> folders_;
    std::size_t depth_ = 0;
    Placement placement_;
    std::vector<FileIdentity> identities_;
    FileDescriptor mountTop_;
    std::size_t mountTopDepth_ = 0;
    MountTable::LazyTable table_;
};

}  // namespace tovra
