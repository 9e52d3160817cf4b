#include "TovraCore/platform/DirectoryWalk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/WatchedCalls.hpp"

namespace tovra {
namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

/// Large enough that a directory of a few thousand entries is listed in one or two system calls.
constexpr std::size_t kListingBufferBytes = 64 * 1024;

/// Below the root, this many of the deepest directories keep their descriptors: with the root's own and
/// at most two more while a directory is opened again, that makes `kMaxOpenDirectories`.
constexpr std::size_t kOpenBelowRoot = DirectoryWalk::kMaxOpenDirectories - 3;

bool isSameObject(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// Opens the directory `name` of `parent` without following a link, and only when it is still the
/// object described by `expected`; a closed descriptor otherwise.
FileDescriptor openDirectoryAt(int parent, const char* name, const struct stat& expected) {
    // The directory's own file system is the one a call there may wait on.
    const Watched::OnDevice on{expected.st_dev};
    FileDescriptor fd(Watched::openat(on, parent, name, kDirectoryFlags));
    struct stat opened {};
    if (!fd.isOpen() || Watched::fstatat(on, fd.get(), "", &opened, AT_EMPTY_PATH) != 0 ||
        !isSameObject(opened, expected)) {
        return {};
    }
    // Its file system is known now: closing it need not look again.
    return FileDescriptor(fd.release(), on.device);
}

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

struct DirectoryWalk::Level {
    /// Closed while the walk is deeper than the descriptor window allows.
    FileDescriptor fd;
    /// The status reported on the way in; also the identity checked when the directory is opened again.
    struct stat stat {};
    /// Length of the directory's own path in `path_`.
    std::size_t pathLength = 0;
    /// Whether a "/" goes between the path and an entry name (not after a root that ends with one).
    bool needsSeparator = true;
    /// Offset of the directory's own name in `names_` (in its parent's names); unused for the root.
    std::size_t nameOffset = 0;
    /// The directory's names in `names_`: from `namesBegin` to `namesEnd`, the next one to report at
    /// `cursor`, `remaining` of them from there on. Names handed on in a slice lie beyond `namesEnd`.
    std::size_t namesBegin = 0;
    std::size_t namesEnd = 0;
    std::size_t cursor = 0;
    std::size_t remaining = 0;
    /// The listing index of the name at `cursor`.
    std::uint32_t index = 0;
    /// Every name was read; false when the listing failed partway or the directory could not be
    /// opened again after it was closed.
    bool isComplete = true;
};

bool DirectoryWalk::canWalk(std::string_view root) {
    return !root.empty() && root.find('\0') == std::string_view::npos;
}

DirectoryWalk::DirectoryWalk(std::string root, bool crossDevices, MountPointsNeverTouched neverTouched)
    : root_(std::move(root)),
      rootName_(FS::lastPathComponent(root_)),
      crossDevices_(crossDevices),
      neverTouched_(std::move(neverTouched)) {
}

DirectoryWalk::DirectoryWalk(DirectorySlice slice)
    : crossDevices_(slice.crossDevices),
      neverTouched_(std::move(slice.neverTouched)),
      rootDevice_(slice.rootDevice),
      isSlice_(true),
      baseLevel_(slice.folderLevel),
      ancestors_(std::move(slice.ancestors)),
      basePosition_(std::move(slice.folderPosition)),
      step_(Step::advance),
      path_(std::move(slice.folderPath)),
      names_(std::move(slice.names)) {
    Level& level = levels_.emplace_back();
    level.fd = std::move(slice.folder);
    level.stat = slice.folderStat;
    level.pathLength = path_.size();
    level.needsSeparator = path_.empty() || path_.back() != '/';
    level.namesEnd = names_.size();
    level.remaining = slice.nameCount;
    level.index = slice.firstIndex;
}

DirectoryWalk::~DirectoryWalk() = default;

const WalkEntry* DirectoryWalk::next() {
    const bool skip = std::exchange(skipRequested_, false);
    reportedOnTheWayOut_ = false;
    switch (step_) {
        case Step::root: return reportRoot();
        case Step::enter:
            if (const WalkEntry* reported = enterDirectory(skip)) {
                return reported;
            }
            return advance();
        case Step::advance: return advance();
        case Step::done: return nullptr;
    }
    return nullptr;
}

const WalkEntry* DirectoryWalk::reportRoot() {
    path_ = root_;
    entry_.path = path_;
    entry_.name = rootName_;
    entry_.level = 0;
    step_ = Step::done;
    if (Watched::fstatat(AT_FDCWD, path_.c_str(), &entry_.stat, AT_SYMLINK_NOFOLLOW) != 0) {
        std::memset(&entry_.stat, 0, sizeof entry_.stat);
        entry_.info = WalkInfo::unreadable;
        return &entry_;
    }
    classify();
    if (entry_.info == WalkInfo::directoryPre) {
        rootDevice_ = entry_.stat.st_dev;
        step_ = Step::enter;
    }
    return &entry_;
}

/// Called after a directory was reported on the way in (it is still in `entry_` and `path_`): reports
/// it again when it is not entered, or opens and lists it and returns null.
const WalkEntry* DirectoryWalk::enterDirectory(bool skip) {
    step_ = levels_.empty() ? Step::done : Step::advance;
    if (skip || (!crossDevices_ && entry_.stat.st_dev != rootDevice_)) {
        entry_.info = WalkInfo::directoryPost;
        reportedOnTheWayOut_ = true;
        return &entry_;
    }
    FileDescriptor fd;
    if (levels_.empty()) {
        // The root may be reached through links in its leading components, as its path says; only the
        // last one is never followed.
        fd = FileDescriptor(Watched::openat(AT_FDCWD, path_.c_str(), kDirectoryFlags));
        struct stat opened {};
        if (fd.isOpen() && (Watched::fstatat(Watched::OnDevice{entry_.stat.st_dev}, fd.get(), "", &opened,
                                             AT_EMPTY_PATH) != 0 ||
                            !isSameObject(opened, entry_.stat))) {
            (void)fd.close();
        }
    } else {
        fd = openDirectoryAt(levels_.back().fd.get(), nameAt(entryNameOffset_), entry_.stat);
    }
    if (!fd.isOpen()) {
        entry_.info = WalkInfo::unreadable;
        reportedOnTheWayOut_ = true;
        return &entry_;
    }

    Level& level = levels_.emplace_back();
    level.fd = std::move(fd);
    level.stat = entry_.stat;
    level.pathLength = path_.size();
    level.needsSeparator = path_.back() != '/';
    level.nameOffset = entryNameOffset_;
    level.namesBegin = names_.size();
    level.cursor = level.namesBegin;
    level.isComplete = readNames(level);
    ++listingCount_;
    limitOpenDescriptors();
    step_ = Step::advance;
    return nullptr;
}

const WalkEntry* DirectoryWalk::advance() {
    if (levels_.empty()) {
        step_ = Step::done;
        return nullptr;
    }
    Level& level = levels_.back();
    if (level.cursor == level.namesEnd) {
        return leaveDirectory();
    }
    const char* name = nameAt(level.cursor);
    const std::size_t nameLength = std::strlen(name);
    entryNameOffset_ = level.cursor;
    level.cursor += nameLength + 1;
    --level.remaining;
    ++level.index;

    path_.resize(level.pathLength);
    if (level.needsSeparator) {
        path_.push_back('/');
    }
    path_.append(name, nameLength);
    entry_.path = path_;
    entry_.name = entry_.path.substr(path_.size() - nameLength);
    entry_.level = baseLevel_ + static_cast<int>(levels_.size());
    step_ = Step::advance;
    // A share that did not answer would hold the walk for as long as it is silent.
    const bool isMountPoint = neverTouched_ && std::binary_search(neverTouched_->mountPoints.begin(),
                                                                  neverTouched_->mountPoints.end(), path_);
    if (isMountPoint &&
        (!neverTouched_->answers || !neverTouched_->answers->mayAsk(path_, neverTouched_->stop))) {
        std::memset(&entry_.stat, 0, sizeof entry_.stat);
        entry_.info = WalkInfo::other;
        return &entry_;
    }
    // The status of a mount point is its own file system's, found by its path; any other entry's is
    // the folder's.
    const int looked = isMountPoint
                           ? Watched::fstatat(AT_FDCWD, path_.c_str(), &entry_.stat, AT_SYMLINK_NOFOLLOW)
                           : Watched::fstatat(Watched::OnDevice{level.stat.st_dev}, level.fd.get(), name,
                                              &entry_.stat, AT_SYMLINK_NOFOLLOW);
    if (looked != 0) {
        std::memset(&entry_.stat, 0, sizeof entry_.stat);
        entry_.info = WalkInfo::unreadable;
        return &entry_;
    }
    classify();
    if (entry_.info == WalkInfo::directoryPre) {
        step_ = Step::enter;
    }
    return &entry_;
}

const WalkEntry* DirectoryWalk::leaveDirectory() {
    Level& level = levels_.back();
    const bool isBase = levels_.size() == 1;
    if (isBase && isSlice_) {
        // The slice's directory is left by the walk that listed it.
        levels_.clear();
        names_.clear();
        step_ = Step::done;
        return nullptr;
    }
    path_.resize(level.pathLength);
    entry_.path = path_;
    entry_.level = baseLevel_ + static_cast<int>(levels_.size()) - 1;
    entry_.name = isBase ? std::string_view(rootName_)
                         : entry_.path.substr(path_.size() - std::strlen(nameAt(level.nameOffset)));
    entry_.stat = level.stat;
    entry_.info = level.isComplete ? WalkInfo::directoryPost : WalkInfo::unreadable;
    reportedOnTheWayOut_ = true;

    names_.resize(level.namesBegin);
    const FileDescriptor child = std::move(level.fd);
    levels_.pop_back();
    if (levels_.empty()) {
        step_ = Step::done;
    } else {
        reopenParent(child);
        step_ = Step::advance;
    }
    return &entry_;
}

/// Sets `entry_.info` from `entry_.stat`; a directory that is one of the directories being walked (only a
/// bind mount can do that in a physical walk) is `other`, so that the walk never runs in a circle.
void DirectoryWalk::classify() {
    const mode_t type = entry_.stat.st_mode & S_IFMT;
    if (type == S_IFREG) {
        entry_.info = WalkInfo::file;
    } else if (type == S_IFLNK) {
        entry_.info = WalkInfo::symlink;
    } else if (type == S_IFDIR) {
        const auto isWalked = [&](dev_t device, ino_t inode) {
            return device == entry_.stat.st_dev && inode == entry_.stat.st_ino;
        };
        const bool isAncestor =
            std::any_of(levels_.begin(), levels_.end(),
                        [&](const Level& level) { return isWalked(level.stat.st_dev, level.stat.st_ino); }) ||
            std::any_of(ancestors_.begin(), ancestors_.end(),
                        [&](const WalkedDirectory& above) { return isWalked(above.device, above.inode); });
        entry_.info = isAncestor ? WalkInfo::other : WalkInfo::directoryPre;
    } else {
        entry_.info = WalkInfo::other;
    }
}

/// Appends the names of the directory `level` has open to `names_` and records where they lie; false when
/// the listing failed partway (the names read so far are kept).
bool DirectoryWalk::readNames(Level& level) {
    if (!listingBuffer_) {
        listingBuffer_ = std::make_unique_for_overwrite<std::byte[]>(kListingBufferBytes);
    }
    bool isComplete = false;
    for (;;) {
        const ssize_t length = Watched::getdents64(Watched::OnDevice{level.stat.st_dev}, level.fd.get(),
                                                   listingBuffer_.get(), kListingBufferBytes);
        if (length == 0) {
            isComplete = true;
            break;
        }
        if (length < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto* record = reinterpret_cast<const struct dirent64*>(listingBuffer_.get() + offset);
            offset += record->d_reclen;
            if (!isDotOrDotDot(record->d_name)) {
                names_.insert(names_.end(), record->d_name, record->d_name + std::strlen(record->d_name) + 1);
                ++level.remaining;
            }
        }
    }
    level.namesEnd = names_.size();
    return isComplete;
}

std::optional<DirectorySlice> DirectoryWalk::detachSlice() {
    const auto shallowest = std::find_if(levels_.begin(), levels_.end(), [](const Level& level) {
        return level.fd.isOpen() && level.remaining >= 2;
    });
    if (shallowest == levels_.end()) {
        return std::nullopt;
    }
    Level& level = *shallowest;
    DirectorySlice slice;
    slice.folder = FileDescriptor(::fcntl(level.fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!slice.folder.isOpen()) {
        return std::nullopt;
    }
    // This walk keeps the first half; the rest goes.
    const std::size_t kept = (level.remaining + 1) / 2;
    std::size_t split = level.cursor;
    for (std::size_t i = 0; i < kept; ++i) {
        split += std::strlen(nameAt(split)) + 1;
    }
    slice.nameCount = level.remaining - kept;
    slice.names.assign(names_.begin() + static_cast<std::ptrdiff_t>(split),
                       names_.begin() + static_cast<std::ptrdiff_t>(level.namesEnd));
    level.namesEnd = split;
    level.remaining = kept;

    slice.folderPath = path_.substr(0, level.pathLength);
    slice.folderLevel = baseLevel_ + static_cast<int>(shallowest - levels_.begin());
    slice.folderPosition = basePosition_;
    for (auto above = levels_.begin(); above != shallowest; ++above) {
        slice.folderPosition.push_back(above->index - 1);
    }
    slice.firstIndex = level.index + static_cast<std::uint32_t>(kept);
    slice.folderStat = level.stat;
    slice.rootDevice = rootDevice_;
    slice.crossDevices = crossDevices_;
    slice.neverTouched = neverTouched_;
    slice.ancestors = ancestors_;
    for (auto above = levels_.begin(); above != shallowest; ++above) {
        slice.ancestors.push_back({above->stat.st_dev, above->stat.st_ino});
    }
    return slice;
}

WalkPosition DirectoryWalk::position() const {
    WalkPosition position = basePosition_;
    position.reserve(position.size() + levels_.size() + 1);
    for (const Level& level : levels_) {
        position.push_back(level.index - 1);
    }
    if (reportedOnTheWayOut_) {
        position.push_back(kAfterEntries);
    }
    return position;
}

/// Keeps the descriptors of the root and of the deepest directories open, and closes the one that falls
/// out of that window as the walk goes deeper.
void DirectoryWalk::limitOpenDescriptors() {
    const std::size_t deepest = levels_.size() - 1;
    if (deepest > kOpenBelowRoot) {
        (void)levels_[deepest - kOpenBelowRoot].fd.close();
    }
}

/// Called when the walk returns from `child` to its parent: opens the parent again when its descriptor
/// was closed, so that the directory being listed always has one. Through ".." of the child first; when
/// that is no longer the parent (the child was moved), down from the nearest open ancestor by name. When
/// neither reaches the same directory, the entries it has left are given up and it is reported as
/// unreadable.
void DirectoryWalk::reopenParent(const FileDescriptor& child) {
    Level& parent = levels_.back();
    if (parent.fd.isOpen()) {
        return;
    }
    parent.fd = openDirectoryAt(child.get(), "..", parent.stat);
    if (!parent.fd.isOpen()) {
        parent.fd = reopenFromOpenAncestor();
    }
    if (!parent.fd.isOpen() && parent.cursor != parent.namesEnd) {
        parent.isComplete = false;
        parent.cursor = parent.namesEnd;
        parent.remaining = 0;
    }
}

FileDescriptor DirectoryWalk::reopenFromOpenAncestor() const {
    // The first level's descriptor is never closed, so an open ancestor always exists.
    std::size_t open = levels_.size() - 1;
    while (!levels_[open].fd.isOpen()) {
        --open;
    }
    FileDescriptor current;
    int fd = levels_[open].fd.get();
    for (std::size_t i = open + 1; i < levels_.size(); ++i) {
        current = openDirectoryAt(fd, nameAt(levels_[i].nameOffset), levels_[i].stat);
        if (!current.isOpen()) {
            return {};
        }
        fd = current.get();
    }
    return current;
}

}  // namespace tovra
