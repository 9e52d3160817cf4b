#pragma once

// The mounted file systems as /proc/self/mountinfo lists them, and the device labels of
// /dev/disk/by-label. Parsing is separate from reading, so tests can feed canned text.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra {
class MountTableWatch;
}

namespace tovra::MountTable {

struct MountEntry {
    /// Where the file system is mounted, with the kernel's octal escapes (\040 for a space) decoded.
    std::string mountPoint;
    /// The device numbers of the file system (the "major:minor" field).
    unsigned int major = 0;
    unsigned int minor = 0;
    std::string fileSystemType;
    /// The mount source, for example a device path; decoded like `mountPoint`.
    std::string source;
    /// The mount's id (the first field), the number statx gives as STATX_MNT_ID.
    std::uint64_t id = 0;
    /// The folder of the file system that the mount shows ("/" for the whole of it; a bind mount shows
    /// a folder inside), decoded like `mountPoint`. Not always a path: a bind mount of a namespace file
    /// has a root such as "net:[4026531840]".
    std::string root = "/";

    /// Whether `root` is a path in its file system, which the comparisons of folders need.
    [[nodiscard]] bool hasPathRoot() const { return root.starts_with('/'); }

    friend bool operator==(const MountEntry&, const MountEntry&) = default;
};

/// The entries of a mountinfo text, in order. Malformed lines (a mount point that is not absolute
/// among them) are left out; a root that is not a path is kept.
[[nodiscard]] std::vector<MountEntry> parseMountInfo(std::string_view text);

/// The entries of this process's mount namespace; empty when they cannot be read.
[[nodiscard]] std::vector<MountEntry> readMountInfo();

/// The same, or absent with the errno of the failure in `error` when /proc/self/mountinfo cannot be
/// read (a readable table always lists at least the root).
[[nodiscard]] std::optional<std::vector<MountEntry>> readMountTable(int& error);

/// Whether a file system is mounted on `canonicalPath` (an absolute path without links) or anywhere
/// below it.
[[nodiscard]] bool hasMountAtOrBelow(std::string_view canonicalPath, const std::vector<MountEntry>& entries);

/// The entry whose mount point holds `canonicalPath` (an absolute path without links): the longest mount
/// point that equals the path or is a folder above it; of equal ones the last listed, which is mounted
/// over the others. Absent when none does.
[[nodiscard]] std::optional<MountEntry> entryHolding(const std::string& canonicalPath,
                                                     const std::vector<MountEntry>& entries);

/// Whether a system call on a path of a file system of this type may wait without end: network file
/// systems (nfs, cifs, ceph, 9p, afs and the like), a virtual machine's shares of its host's folders
/// (virtiofs, vboxsf, prl_fs, vmhgfs), those served by a program (FUSE, local disks among them:
/// fuseblk) and automount points, which mount on the first look.
[[nodiscard]] bool mayNotAnswer(std::string_view fileSystemType);

/// The entries of `entries` whose file system may not answer (`mayNotAnswer`) and whose mount point
/// holds `path` (absolute, as written: no link on it is followed), the shallowest first: what reaching
/// the path looks names up on. Of entries with one mount point only the last listed, which is mounted
/// over the others. Decided from the table alone.
[[nodiscard]] std::vector<const MountEntry*> entriesThatMayNotAnswerOnTheWay(std::string_view path,
                                                                          const std::vector<MountEntry>& entries);

/// The mount points strictly below `path` (absolute, as written) whose file system may not answer
/// (`mayNotAnswer`), of entries with one mount point only the last listed, which is mounted over the
/// others: what a walk of the folder at `path` comes upon and must ask before it looks. Sorted, each
/// once. Decided from the table alone.
[[nodiscard]] std::vector<std::string> mountPointsThatMayNotAnswerBelow(
    std::string_view path, const std::vector<MountEntry>& entries);

/// Every path by which the folder at `canonicalPath` (an absolute path without links) can be reached
/// through the mounts of `entries`: the path itself, and the same folder seen through every other mount
/// of its file system that shows it (a bind mount of it or of a folder above it, another mount of the
/// whole file system), in table order, each once. A path below a mount point that something else is
/// mounted over may lead elsewhere: compare identities before relying on one. Only the path itself when
/// no entry holds it, or the one that holds it shows no folder (its root is not a path).
[[nodiscard]] std::vector<std::string> pathsReaching(const std::string& canonicalPath,
                                                     const std::vector<MountEntry>& entries);

/// The mounts that lead into the folder at a canonical path by another way than its own path.
struct MountsInto {
    /// Mount points below a path that reaches the folder (`pathsReaching`) whose mounts show something
    /// that is not the folder's own: a file system mounted inside it, a bind mount of another folder.
    std::vector<std::string> mountedInside;
    /// Mount points, wherever they lie, whose mounts show a folder of it: their root lies, in the
    /// folder's file system, at or below the folder's place there (a bind mount of it, or of one of its
    /// folders, elsewhere).
    std::vector<std::string> showingIt;

    friend bool operator==(const MountsInto&, const MountsInto&) = default;
};

/// The mounts of `entries` that lead into the folder at `canonicalPath` (an absolute path without
/// links), each list in table order, each mount point once and never the folder's own. Entries whose
/// root is not a path take part by their mount points only; automount points (autofs), which show
/// nothing until mounted, not at all.
[[nodiscard]] MountsInto mountsInto(const std::string& canonicalPath, const std::vector<MountEntry>& entries);

/// The mount point of the file system that holds `path` (resolved first); absent when the path cannot
/// be resolved or the mount table cannot be read.
[[nodiscard]] std::optional<std::string> mountPointHolding(const std::string& path);

/// Every path at which the mounts of this process show the folder that `path` leads to (links on its
/// way followed): its real path first, then those of `pathsReaching` that lead to that very folder (a
/// bind mount of it or of a folder above it shows it where no link leads). Empty when `path` leads
/// nowhere.
[[nodiscard]] std::vector<std::string> pathsShowing(const std::string& path);

/// The table of this process's mount namespace, read once, when first asked: for looking up many
/// paths of one walk.
class LazyTable {
public:
    LazyTable() = default;
    /// The table as `watch` (which must outlive this one) has it when first asked, instead of a read
    /// of its own.
    explicit LazyTable(MountTableWatch* watch) : watch_(watch) {}

    /// The id of the mount that holds `canonicalPath` (see `entryHolding`); absent when the table
    /// cannot be read or no mount holds the path.
    [[nodiscard]] std::optional<std::uint64_t> idHolding(const std::string& canonicalPath);

private:
    MountTableWatch* watch_ = nullptr;
    bool read_ = false;
    std::shared_ptr<const std::vector<MountEntry>> entries_;
};

/// A name in /dev/disk/by-label with udev's escapes (\x20 for a space) decoded.
[[nodiscard]] std::string decodeLabelName(std::string_view name);

/// The label of the block device with these numbers, looked up in `labelFolder` (normally
/// "/dev/disk/by-label"); absent when none names it.
[[nodiscard]] std::optional<std::string> deviceLabel(unsigned int major, unsigned int minor,
                                                     const std::string& labelFolder = "/dev/disk/by-label");

}  // namespace tovra::MountTable
