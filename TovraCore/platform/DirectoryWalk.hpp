#pragma once

// A physical, depth-first walk of a directory tree, relative to open directory descriptors.
//
// Why not the C library's fts: a walk must never change the working directory (several walks run in one
// process at once, and the working directory belongs to the whole process), and without changing it fts
// stats and opens every entry by its full path, so the kernel resolves the whole path again for each of
// them. Here every entry is read with fstatat and every directory opened with openat relative to its
// parent's descriptor, which costs one name lookup per entry however deep the tree is. Opening with
// O_NOFOLLOW and checking the opened directory against the status reported for it also means that a
// directory swapped for a symbolic link (or for another directory) during the walk is never entered.
//
// Order of events, as fts reports them: a directory on the way in, its entries in the order the
// directory lists them (no sorting), then the directory on the way out. A directory that is skipped or
// is a mount point on another device (when devices are not crossed) is reported on the way out right
// after the way in, without being opened. A directory that cannot be opened is reported a second time
// as `unreadable` instead of on the way out; one whose listing failed partway is reported as
// `unreadable` instead of on the way out, after the entries that were read. A directory that is its own
// ancestor (a bind mount) is reported once as `other` and not entered. Entries whose status cannot be
// read are `unreadable`, with an all-zero status. A mount point below the root whose file system may not
// answer (a network share, FUSE, an automount point, a virtual machine's share; the walk is told which)
// is looked at only once the job's answers let it be asked (FileSystemAnswers::mayAsk, which asks it
// first when it has not been); one that did not answer is reported as `other`, with an all-zero status,
// and nothing is asked of it. Paths: the root as given; below it, the parent's path, "/" (not after a
// root that ends with one) and the entry's name.
//
// Several threads can share one tree: a walk hands part of what it has still to report to another walk
// (`detachSlice`), which reports those entries and everything below them exactly as the first walk would
// have, and nothing else. The two walks together report every entry once, and the position of each entry
// (`position`) tells where a single walk would have reported it.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/platform/FileDescriptor.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/WalkEntry.hpp"

namespace tovra {

/// Where an entry comes in the order of a walk of the whole tree on one thread: the listing index of each
/// directory on the way from the root (and of the entry itself), followed by `kAfterEntries` for a
/// directory reported on the way out (or as unreadable in place of that). Positions compare in that
/// order: a directory before its entries, its entries before it on the way out, and so on.
using WalkPosition = std::vector<std::uint32_t>;
inline constexpr std::uint32_t kAfterEntries = UINT32_MAX;

/// The mount points of file systems that may not answer that walks never touch unless they answered.
struct MountsThatMayNotAnswer {
    /// Sorted, each once.
    std::vector<std::string> mountPoints;
    /// Whether one of them may be looked at (`FileSystemAnswers::mayAsk`); null: none may.
    std::shared_ptr<FileSystemAnswers> answers;
    /// Ends a question that is being asked: the mount point is then not looked at.
    std::stop_token stop;
};

/// Shared by the walks of a job. Null: no mount point is in the way.
using MountPointsNeverTouched = std::shared_ptr<const MountsThatMayNotAnswer>;

/// A directory on the way from the root to a slice.
struct WalkedDirectory {
    dev_t device = 0;
    ino_t inode = 0;

    friend bool operator==(const WalkedDirectory&, const WalkedDirectory&) = default;
};

/// Entries of one directory that a walk has listed but not yet reported, handed to another walk. The
/// directory itself belongs to the walk that listed it: it is reported on the way in and out there.
struct DirectorySlice {
    /// The directory, open (its own descriptor, closed with the slice).
    FileDescriptor folder;
    /// Its path, level and position as the walk reports them, and its status as reported on the way in.
    std::string folderPath;
    int folderLevel = 0;
    WalkPosition folderPosition;
    struct stat folderStat {};
    /// The names to report, each followed by a NUL byte, and the listing index of the first one.
    std::vector<char> names;
    std::size_t nameCount = 0;
    std::uint32_t firstIndex = 0;
    /// The device of the walk's root, and whether other devices are entered.
    dev_t rootDevice = 0;
    bool crossDevices = false;
    MountPointsNeverTouched neverTouched;
    /// The directories from the walk's root down to the directory's parent: a directory met again
    /// below is not entered.
    std::vector<WalkedDirectory> ancestors;
};

/// The walk behind `FTSWalker::walk`, one entry at a time.
class DirectoryWalk {
public:
    /// At most this many directory descriptors are open at once in one walk. Deeper than that, the
    /// descriptors of the directories nearest the root (the root's own excepted) are closed, and each is
    /// opened again when the walk returns to it (through ".." of the child, checked against the
    /// directory's identity).
    static constexpr std::size_t kMaxOpenDirectories = 32;

    /// Whether `root` can be walked at all: not empty and without a NUL byte (the system would see a
    /// shorter path than the one reported).
    [[nodiscard]] static bool canWalk(std::string_view root);

    /// Prepares a walk of `root` (which `canWalk`); nothing is read before the first `next`. Devices other
    /// than the root's are entered only when `crossDevices` is true; the mount points of `neverTouched`
    /// below the root not even looked at unless their file systems answered.
    DirectoryWalk(std::string root, bool crossDevices, MountPointsNeverTouched neverTouched = {});
    /// Prepares the walk of a slice that another walk handed on: its names in order, each with what lies
    /// below it; the slice's directory is not reported.
    explicit DirectoryWalk(DirectorySlice slice);
    ~DirectoryWalk();
    DirectoryWalk(const DirectoryWalk&) = delete;
    DirectoryWalk& operator=(const DirectoryWalk&) = delete;

    /// The next entry, or null when the walk is over. The entry and the text it points to stay valid
    /// until the next call. For a directory on the way out, `stat` is the one read on the way in.
    [[nodiscard]] const WalkEntry* next();

    /// Keeps the walk out of the directory that the last `next` reported on the way in; it is reported
    /// on the way out next. Has no effect after any other entry.
    void skipDirectory() { skipRequested_ = true; }

    /// Hands on the later half of the names that the shallowest listed directory (with an open
    /// descriptor and two names or more still to report) has left: this walk will not report them.
    /// Absent when no directory has that many left, or its descriptor cannot be duplicated. Call it
    /// between two `next` calls.
    [[nodiscard]] std::optional<DirectorySlice> detachSlice();

    /// How many directories this walk has listed so far: a slice can be detached only after a listing.
    [[nodiscard]] std::size_t listingCount() const { return listingCount_; }

    /// The device of the walk's root, known once the root was reported: a directory on another one is
    /// another file system mounted inside the tree.
    [[nodiscard]] dev_t rootDevice() const { return rootDevice_; }

    /// The position of the entry that the last `next` reported.
    [[nodiscard]] WalkPosition position() const;

private:
    struct Level;
    enum class Step { root, enter, advance, done };

    const WalkEntry* reportRoot();
    const WalkEntry* enterDirectory(bool skip);
    const WalkEntry* advance();
    const WalkEntry* leaveDirectory();
    void classify();
    [[nodiscard]] bool readNames(Level& level);
    void limitOpenDescriptors();
    void reopenParent(const FileDescriptor& child);
    [[nodiscard]] FileDescriptor reopenFromOpenAncestor() const;
    [[nodiscard]] const char* nameAt(std::size_t offset) const { return names_.data() + offset; }

    const std::string root_;
    const std::string rootName_;
    const bool crossDevices_;
    const MountPointsNeverTouched neverTouched_;
    dev_t rootDevice_ = 0;
    /// The walk of a slice: its first level is the slice's directory, which it neither reports nor
    /// leaves, and whose level is `baseLevel_` (0 for the walk of a root).
    const bool isSlice_ = false;
    int baseLevel_ = 0;
    /// The directories above the first level, and the first level's position, for a slice.
    std::vector<WalkedDirectory> ancestors_;
    WalkPosition basePosition_;
    /// The last entry reported is a directory on the way out (or unreadable in place of that).
    bool reportedOnTheWayOut_ = false;
    std::size_t listingCount_ = 0;
    Step step_ = Step::root;
    bool skipRequested_ = false;
    /// Offset in `names_` of the name of the entry last reported below the root.
    std::size_t entryNameOffset_ = 0;
    std::string path_;
    /// The directories from the root to the one being listed.
    std::vector<Level> levels_;
    /// The names of every directory in `levels_`, each followed by a NUL byte, one directory after the
    /// other: a stack that grows when a directory is entered and shrinks when it is left.
    std::vector<char> names_;
    std::unique_ptr<std::byte[]> listingBuffer_;
    WalkEntry entry_;
};

}  // namespace tovra
