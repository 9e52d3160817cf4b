/*
 * Answers FUSE requests from a folder on the local disk. `answer` first reads the fuse_in_header
 * and handles forgets, interrupts and destroy without a node. For every other request it finds the
 * addressed node and turns the opcode into a system call on that node's O_PATH descriptor. Each
 * call that yields an entry goes through `lookUp`, which gives each (device, inode) one node id
 * and counts lookups until `forget` drops them. Nodes, open files and open listings sit in maps
 * guarded by one mutex, and each listing also has its own lock for its entries.
 */
#include "support/PassThroughFiles.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace tovra::test {
namespace {

/// The fixed part of a fuse_dirent, before its name (the header's struct ends in an array of no size).
struct DirentHead {
    std::uint64_t ino;
    std::uint64_t off;
    std::uint32_t namelen;
    std::uint32_t type;
};
// The fields match the kernel's fuse_dirent head, 8+8+4+4 = 24 bytes, so a name is copied right
// after `sizeof(DirentHead)`.
static_assert(sizeof(DirentHead) == FUSE_NAME_OFFSET);

/// The struct `T` at the start of `bytes`; absent when they are too few.
template <typename T>
std::optional<T> leadingStruct(std::span<const char> bytes) {
    if (bytes.size() < sizeof(T)) {
        return std::nullopt;
    }
    // Copied with memcpy rather than cast, so a request buffer of any alignment can be read.
    T value;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

/// The names in `bytes`, each ended by a NUL as the kernel sends them, after a struct `T`.
template <typename T = void>
std::vector<std::string> namesAfter(std::span<const char> bytes) {
    std::vector<std::string> names;
    std::size_t start = 0;
    if constexpr (!std::is_void_v<T>) {
        start = sizeof(T);
    }
    // Bytes after the last NUL are dropped: "a\0b\0" gives {"a", "b"}, but "a\0b" gives only
    // {"a"}, and an empty body gives no names.
    for (std::size_t end = start; end < bytes.size(); ++end) {
        if (bytes[end] == '\0') {
            names.emplace_back(bytes.data() + start, end - start);
            start = end + 1;
        }
    }
    return names;
}

FuseAnswer failed(int error) {
    return FuseAnswer{error, {}};
}

FuseAnswer failedUnless(bool done) {
    // errno is read here, right after the caller's system call, before anything else can change
    // it.
    return FuseAnswer{done ? 0 : errno, {}};
}

template <typename T>
FuseAnswer succeeded(const T& value) {
    FuseAnswer answer;
    answer.payload.resize(sizeof value);
    std::memcpy(answer.payload.data(), &value, sizeof value);
    return answer;
}

/// The path through which a descriptor opened with O_PATH is opened for real.
std::string openedPath(int fd) {
    // Reopening this path follows the descriptor to its inode itself, with a real access mode,
    // which an O_PATH descriptor lacks for chmod, access checks, truncation, times and links.
    return "/proc/self/fd/" + std::to_string(fd);
}

fuse_attr fuseAttributesOf(const struct stat& status) {
    fuse_attr attributes{};
    attributes.ino = status.st_ino;
    attributes.size = static_cast<std::uint64_t>(status.st_size);
    attributes.blocks = static_cast<std::uint64_t>(status.st_blocks);
    attributes.atime = static_cast<std::uint64_t>(status.st_atim.tv_sec);
    attributes.mtime = static_cast<std::uint64_t>(status.st_mtim.tv_sec);
    attributes.ctime = static_cast<std::uint64_t>(status.st_ctim.tv_sec);
    attributes.atimensec = static_cast<std::uint32_t>(status.st_atim.tv_nsec);
    attributes.mtimensec = static_cast<std::uint32_t>(status.st_mtim.tv_nsec);
    attributes.ctimensec = static_cast<std::uint32_t>(status.st_ctim.tv_nsec);
    attributes.mode = status.st_mode;
    attributes.nlink = static_cast<std::uint32_t>(status.st_nlink);
    attributes.uid = status.st_uid;
    attributes.gid = status.st_gid;
    // The kernel's 32-bit encoding of a device number.
    const unsigned major = ::major(status.st_rdev);
    const unsigned minor = ::minor(status.st_rdev);
    // For example, major 8 and minor 1 give (1 & 0xff) | (8 << 8) | 0 = 0x801; minor bits above
    // the low eight go to bits 20 and up.
    attributes.rdev = (minor & 0xffU) | (major << 8U) | ((minor & ~0xffU) << 12U);
    attributes.blksize = static_cast<std::uint32_t>(status.st_blksize);
    return attributes;
}

int statusOf(int path, struct stat& status) {
    // The empty name with AT_EMPTY_PATH stats the descriptor itself, and NOFOLLOW makes a symlink
    // node report the link rather than its target.
    return ::fstatat(path, "", &status, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW);
}

FuseAnswer attributesAnswer(int path, std::chrono::seconds keep) {
    struct stat status {};
    if (statusOf(path, status) != 0) {
        return failed(errno);
    }
    fuse_attr_out out{};
    out.attr_valid = static_cast<std::uint64_t>(keep.count());
    out.attr = fuseAttributesOf(status);
    return succeeded(out);
}

}  // namespace

// Node ids start just after the root's id, so a lookup never hands out the root's number.
PassThroughFiles::PassThroughFiles(const std::string& source) : nextNode_(FUSE_ROOT_ID + 1) {
    auto root = std::make_shared<Node>();
    root->path = FileDescriptor(::open(source.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    // On failure the root is not stored, which is what `isOpen` reports.
    if (!root->path.isOpen() || statusOf(root->path.get(), status) != 0) {
        return;
    }
    root->device = status.st_dev;
    root->inode = status.st_ino;
    // The kernel never forgets the root.
    root->lookups = 1;
    nodes_.emplace(FUSE_ROOT_ID, std::move(root));
}

PassThroughFiles::~PassThroughFiles() = default;

bool PassThroughFiles::isOpen() const {
    const std::lock_guard lock(mutex_);
    return nodes_.contains(FUSE_ROOT_ID);
}

std::optional<FuseAnswer> PassThroughFiles::answer(std::span<const char> request, std::chrono::seconds keep) {
    const auto header = leadingStruct<fuse_in_header>(request);
    if (!header) {
        return failed(EIO);
    }
    // The body is whatever follows the header; each case checks that its own struct fits before
    // using it.
    const auto body = request.subspan(sizeof(fuse_in_header));
    switch (header->opcode) {
        // FORGET, BATCH_FORGET and INTERRUPT get no reply from a server, so they answer with
        // nullopt; DESTROY gets an empty success.
        case FUSE_FORGET:
            if (const auto in = leadingStruct<fuse_forget_in>(body)) {
                forget(header->nodeid, in->nlookup);
            }
            return std::nullopt;
        case FUSE_BATCH_FORGET:
            if (const auto in = leadingStruct<fuse_batch_forget_in>(body)) {
                auto ones = body.subspan(sizeof(fuse_batch_forget_in));
                // A count larger than the structs actually sent stops at the first one that does
                // not fit.
                for (std::uint32_t n = 0; n < in->count; ++n) {
                    const auto one = leadingStruct<fuse_forget_one>(ones);
                    if (!one) {
                        break;
                    }
                    forget(one->nodeid, one->nlookup);
                    ones = ones.subspan(sizeof(fuse_forget_one));
                }
            }
            return std::nullopt;
        case FUSE_INTERRUPT: return std::nullopt;
        case FUSE_DESTROY: return FuseAnswer{};
        default: break;
    }

    // Every remaining request names a node; an id already forgotten, or never given out, is
    // answered with ESTALE.
    const auto self = node(header->nodeid);
    if (!self) {
        return failed(ESTALE);
    }
    const int path = self->path.get();
    switch (header->opcode) {
        case FUSE_LOOKUP: {
            const auto names = namesAfter(body);
            // The body of a lookup is only the name, ended by a NUL.
            return names.empty() ? failed(EINVAL) : lookUp(*self, names[0].c_str(), keep);
        }
        case FUSE_GETATTR: return attributesAnswer(path, keep);
        case FUSE_SETATTR: return setAttributes(*self, body, keep);
        case FUSE_ACCESS: {
            const auto in = leadingStruct<fuse_access_in>(body);
            // With flags 0, faccessat checks against the real user and group ids of this process.
            return in ? failedUnless(::faccessat(AT_FDCWD, openedPath(path).c_str(),
                                                 static_cast<int>(in->mask), 0) == 0)
                      : failed(EINVAL);
        }
        case FUSE_STATFS: {
            struct statvfs status {};
            if (::fstatvfs(path, &status) != 0) {
                return failed(errno);
            }
            fuse_statfs_out out{};
            out.st.blocks = status.f_blocks;
            out.st.bfree = status.f_bfree;
            out.st.bavail = status.f_bavail;
            out.st.files = status.f_files;
            out.st.ffree = status.f_ffree;
            out.st.bsize = static_cast<std::uint32_t>(status.f_bsize);
            out.st.frsize = static_cast<std::uint32_t>(status.f_frsize);
            out.st.namelen = static_cast<std::uint32_t>(status.f_namemax);
            return succeeded(out);
        }
        case FUSE_READLINK: {
            std::vector<char> text(PATH_MAX);
            // The empty name makes readlinkat read the link that the O_PATH descriptor itself
            // names. The text carries no NUL, and anything longer than PATH_MAX bytes is cut.
            const ssize_t length = ::readlinkat(path, "", text.data(), text.size());
            if (length < 0) {
                return failed(errno);
            }
            text.resize(static_cast<std::size_t>(length));
            return FuseAnswer{0, std::move(text)};
        }
        case FUSE_SYMLINK: {
            const auto names = namesAfter(body);  // the link's name, then its text
            if (names.size() < 2) {
                return failed(EINVAL);
            }
            // Every request that makes an entry answers with a lookup of it, so the kernel gets a
            // fuse_entry_out and the new node is counted as looked up once.
            return ::symlinkat(names[1].c_str(), path, names[0].c_str()) == 0
                       ? lookUp(*self, names[0].c_str(), keep)
                       : failed(errno);
        }
        case FUSE_MKNOD: {
            const auto in = leadingStruct<fuse_mknod_in>(body);
            const auto names = namesAfter<fuse_mknod_in>(body);
            if (!in || names.empty()) {
                return failed(EINVAL);
            }
            return ::mknodat(path, names[0].c_str(), in->mode, in->rdev) == 0
                       ? lookUp(*self, names[0].c_str(), keep)
                       : failed(errno);
        }
        case FUSE_MKDIR: {
            const auto in = leadingStruct<fuse_mkdir_in>(body);
            const auto names = namesAfter<fuse_mkdir_in>(body);
            if (!in || names.empty()) {
                return failed(EINVAL);
            }
            return ::mkdirat(path, names[0].c_str(), in->mode) == 0 ? lookUp(*self, names[0].c_str(), keep)
                                                                    : failed(errno);
        }
        case FUSE_UNLINK:
        case FUSE_RMDIR: {
            const auto names = namesAfter(body);
            if (names.empty()) {
                return failed(EINVAL);
            }
            return failedUnless(
                ::unlinkat(path, names[0].c_str(), header->opcode == FUSE_RMDIR ? AT_REMOVEDIR : 0) == 0);
        }
        case FUSE_RENAME: {
            const auto in = leadingStruct<fuse_rename_in>(body);
            const auto names = namesAfter<fuse_rename_in>(body);
            // The target folder is another node; when the struct is missing or the node is
            // unknown, `to` is null.
            const auto to = in ? node(in->newdir) : nullptr;
            if (names.size() < 2 || !to) {
                return failed(names.size() < 2 ? EINVAL : ESTALE);
            }
            return failedUnless(::renameat(path, names[0].c_str(), to->path.get(), names[1].c_str()) == 0);
        }
        case FUSE_LINK: {
            const auto in = leadingStruct<fuse_link_in>(body);
            const auto names = namesAfter<fuse_link_in>(body);
            const auto linked = in ? node(in->oldnodeid) : nullptr;
            if (names.empty() || !linked) {
                return failed(names.empty() ? EINVAL : ESTALE);
            }
            // AT_SYMLINK_FOLLOW makes linkat follow the /proc link to the node's inode, so the new
            // name is a hard link to that inode rather than to the /proc entry.
            return ::linkat(AT_FDCWD, openedPath(linked->path.get()).c_str(), path, names[0].c_str(),
                            AT_SYMLINK_FOLLOW) == 0
                       ? lookUp(*self, names[0].c_str(), keep)
                       : failed(errno);
        }
        case FUSE_OPEN: {
            const auto in = leadingStruct<fuse_open_in>(body);
            if (!in) {
                return failed(EINVAL);
            }
            // O_NOFOLLOW is dropped because the /proc path is itself a link to follow, and the
            // creation flags because the node already exists.
            const int flags = static_cast<int>(in->flags) & ~(O_NOFOLLOW | O_CREAT | O_EXCL | O_NOCTTY);
            FileDescriptor file(::open(openedPath(path).c_str(), flags | O_CLOEXEC));
            if (!file.isOpen()) {
                return failed(errno);
            }
            fuse_open_out out{};
            out.fh = keepFile(std::move(file));
            return succeeded(out);
        }
        case FUSE_CREATE: {
            const auto in = leadingStruct<fuse_create_in>(body);
            const auto names = namesAfter<fuse_create_in>(body);
            if (!in || names.empty()) {
                return failed(EINVAL);
            }
            // O_NOFOLLOW keeps a symlink already at that name from being followed to create a file
            // elsewhere.
            const int flags = (static_cast<int>(in->flags) & ~O_NOCTTY) | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
            FileDescriptor file(::openat(path, names[0].c_str(), flags, in->mode));
            if (!file.isOpen()) {
                return failed(errno);
            }
            FuseAnswer entry = lookUp(*self, names[0].c_str(), keep);
            if (entry.error != 0) {
                return entry;
            }
            fuse_open_out out{};
            out.fh = keepFile(std::move(file));
            const FuseAnswer opened = succeeded(out);
            // A CREATE reply is a fuse_entry_out followed by a fuse_open_out, so the two payloads
            // are joined in that order.
            entry.payload.insert(entry.payload.end(), opened.payload.begin(), opened.payload.end());
            return entry;
        }
        case FUSE_READ: {
            const auto in = leadingStruct<fuse_read_in>(body);
            if (!in) {
                return failed(EINVAL);
            }
            // The buffer is sized to what the kernel asked; a short read, or zero bytes at the end
            // of the file, shrinks it. An unknown handle gives -1, so pread fails and its errno is
            // returned.
            std::vector<char> bytes(in->size);
            const ssize_t read =
                ::pread(fileOf(in->fh), bytes.data(), bytes.size(), static_cast<off_t>(in->offset));
            if (read < 0) {
                return failed(errno);
            }
            bytes.resize(static_cast<std::size_t>(read));
            return FuseAnswer{0, std::move(bytes)};
        }
        case FUSE_WRITE: {
            const auto in = leadingStruct<fuse_write_in>(body);
            // The data follows the fuse_write_in, and it must be at least as long as the size the
            // struct claims.
            if (!in || body.size() < sizeof(fuse_write_in) + in->size) {
                return failed(EINVAL);
            }
            const ssize_t written = ::pwrite(fileOf(in->fh), body.data() + sizeof(fuse_write_in), in->size,
                                             static_cast<off_t>(in->offset));
            if (written < 0) {
                return failed(errno);
            }
            fuse_write_out out{};
            out.size = static_cast<std::uint32_t>(written);
            return succeeded(out);
        }
        case FUSE_FLUSH: return FuseAnswer{};
        case FUSE_FSYNC: {
            const auto in = leadingStruct<fuse_fsync_in>(body);
            if (!in) {
                return failed(EINVAL);
            }
            const int file = fileOf(in->fh);
            // Bit 0 of fsync_flags asks for data only, which fdatasync does.
            return failedUnless(((in->fsync_flags & 1U) != 0 ? ::fdatasync(file) : ::fsync(file)) == 0);
        }
        case FUSE_RELEASE: {
            if (const auto in = leadingStruct<fuse_release_in>(body)) {
                const std::lock_guard lock(mutex_);
                // Erasing an unknown or already released handle does nothing.
                files_.erase(in->fh);
            }
            return FuseAnswer{};
        }
        case FUSE_OPENDIR: return openListing(*self);
        case FUSE_READDIR: return list(body);
        case FUSE_FSYNCDIR: {
            const auto in = leadingStruct<fuse_fsync_in>(body);
            std::shared_ptr<Listing> listing;
            // The listing is copied out under the lock, so a RELEASEDIR running at the same time
            // cannot take it away while it is synced.
            if (in) {
                const std::lock_guard lock(mutex_);
                if (const auto found = listings_.find(in->fh); found != listings_.end()) {
                    listing = found->second;
                }
            }
            return listing ? failedUnless(::fsync(listing->folder.get()) == 0) : failed(EBADF);
        }
        case FUSE_RELEASEDIR: {
            if (const auto in = leadingStruct<fuse_release_in>(body)) {
                const std::lock_guard lock(mutex_);
                listings_.erase(in->fh);
            }
            return FuseAnswer{};
        }
        default:
            // The newer rename with flags (RENAME2), the status with birth times (STATX), extended
            // attributes, locks and the rest: told they are not implemented, the kernel refuses or does
            // them itself, and asks no more.
            return failed(ENOSYS);
    }
}

std::shared_ptr<PassThroughFiles::Node> PassThroughFiles::node(std::uint64_t id) const {
    const std::lock_guard lock(mutex_);
    const auto found = nodes_.find(id);
    // The shared_ptr is a copy, so a node stays alive for the request using it even if `forget`
    // erases it from the map meanwhile.
    return found == nodes_.end() ? nullptr : found->second;
}

FuseAnswer PassThroughFiles::lookUp(const Node& parent, const char* name, std::chrono::seconds keep) {
    // O_NOFOLLOW opens a symlink as itself, so the node stands for the link and not its target.
    FileDescriptor path(::openat(parent.path.get(), name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!path.isOpen() || statusOf(path.get(), status) != 0) {
        // errno comes from whichever of openat or fstatat failed.
        return failed(errno);
    }
    fuse_entry_out out{};
    {
        const std::lock_guard lock(mutex_);
        const std::pair key{status.st_dev, status.st_ino};
        // A second lookup of the same inode, through the same name or a hard link, reuses its node
        // id. The descriptor just opened is then dropped, and the node keeps its first one.
        if (const auto known = nodeOfInode_.find(key); known != nodeOfInode_.end()) {
            out.nodeid = known->second;
            ++nodes_.at(known->second)->lookups;
        } else {
            out.nodeid = nextNode_++;
            auto made = std::make_shared<Node>();
            made->path = std::move(path);
            made->device = status.st_dev;
            made->inode = status.st_ino;
            made->lookups = 1;
            nodes_.emplace(out.nodeid, std::move(made));
            nodeOfInode_.emplace(key, out.nodeid);
        }
    }
    // The kernel may keep both the name and the status for `keep` seconds; 0 makes it ask again
    // every time.
    out.entry_valid = out.attr_valid = static_cast<std::uint64_t>(keep.count());
    out.attr = fuseAttributesOf(status);
    return succeeded(out);
}

void PassThroughFiles::forget(std::uint64_t id, std::uint64_t lookups) {
    const std::lock_guard lock(mutex_);
    const auto found = nodes_.find(id);
    // The root is never dropped, and forgetting an unknown id does nothing.
    if (id == FUSE_ROOT_ID || found == nodes_.end()) {
        return;
    }
    Node& forgotten = *found->second;
    // The subtraction is clamped, so forgetting more than was looked up, say 5 against 3, leaves 0
    // and removes the node rather than wrapping around.
    forgotten.lookups -= std::min(lookups, forgotten.lookups);
    if (forgotten.lookups == 0) {
        // The inode key is erased with the node, so a later lookup of the same inode makes a new
        // node id.
        nodeOfInode_.erase({forgotten.device, forgotten.inode});
        nodes_.erase(found);
    }
}

int PassThroughFiles::fileOf(std::uint64_t handle) const {
    const std::lock_guard lock(mutex_);
    const auto found = files_.find(handle);
    return found == files_.end() ? -1 : found->second.get();
}

std::uint64_t PassThroughFiles::keepFile(FileDescriptor file) {
    const std::lock_guard lock(mutex_);
    // Files and listings draw from the same counter, so a file handle never equals a listing
    // handle.
    const std::uint64_t handle = nextHandle_++;
    files_.emplace(handle, std::move(file));
    return handle;
}

FuseAnswer PassThroughFiles::setAttributes(const Node& node, std::span<const char> body,
                                           std::chrono::seconds keep) {
    const auto in = leadingStruct<fuse_setattr_in>(body);
    if (!in) {
        return failed(EINVAL);
    }
    const int path = node.path.get();
    const std::string opened = openedPath(path);
    // Through the open file when the kernel names one (a change made through a descriptor).
    const int file = (in->valid & FATTR_FH) != 0 ? fileOf(in->fh) : -1;
    // Changes are made in the order mode, owner, size, then times. The first failure returns its
    // errno, and any change already made stays.
    if ((in->valid & FATTR_MODE) != 0 &&
        (file >= 0 ? ::fchmod(file, in->mode & 07777) : ::chmod(opened.c_str(), in->mode & 07777)) != 0) {
        return failed(errno);
    }
    if ((in->valid & (FATTR_UID | FATTR_GID)) != 0) {
        // An id of -1 tells fchownat to leave that id unchanged, so only the ids the kernel marked
        // valid change.
        const uid_t uid = (in->valid & FATTR_UID) != 0 ? in->uid : static_cast<uid_t>(-1);
        const gid_t gid = (in->valid & FATTR_GID) != 0 ? in->gid : static_cast<gid_t>(-1);
        if (::fchownat(path, "", uid, gid, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0) {
            return failed(errno);
        }
    }
    if ((in->valid & FATTR_SIZE) != 0 &&
        (file >= 0 ? ::ftruncate(file, static_cast<off_t>(in->size))
                   : ::truncate(opened.c_str(), static_cast<off_t>(in->size))) != 0) {
        return failed(errno);
    }
    if ((in->valid & (FATTR_ATIME | FATTR_MTIME)) != 0) {
        const auto timeOf = [&](std::uint32_t set, std::uint32_t now, std::uint64_t seconds,
                                std::uint32_t nanoseconds) {
            // Setting a time to now takes precedence over a given time; a time with neither flag
            // is left untouched through UTIME_OMIT.
            if ((in->valid & now) != 0) {
                return timespec{0, UTIME_NOW};
            }
            if ((in->valid & set) != 0) {
                return timespec{static_cast<time_t>(seconds), static_cast<long>(nanoseconds)};
            }
            return timespec{0, UTIME_OMIT};
        };
        const timespec times[2]{timeOf(FATTR_ATIME, FATTR_ATIME_NOW, in->atime, in->atimensec),
                                timeOf(FATTR_MTIME, FATTR_MTIME_NOW, in->mtime, in->mtimensec)};
        if ((file >= 0 ? ::futimens(file, times) : ::utimensat(AT_FDCWD, opened.c_str(), times, 0)) != 0) {
            return failed(errno);
        }
    }
    // The answer carries the statuses as they are after the changes, read anew from the node.
    return attributesAnswer(path, keep);
}

FuseAnswer PassThroughFiles::openListing(const Node& node) {
    auto listing = std::make_shared<Listing>();
    // Opening "." through the O_PATH descriptor gives a readable descriptor of the same folder,
    // which fsync and listings need.
    listing->folder = FileDescriptor(::openat(node.path.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing->folder.isOpen()) {
        return failed(errno);
    }
    fuse_open_out out{};
    {
        const std::lock_guard lock(mutex_);
        out.fh = nextHandle_++;
        listings_.emplace(out.fh, std::move(listing));
    }
    return succeeded(out);
}

FuseAnswer PassThroughFiles::list(std::span<const char> body) {
    const auto in = leadingStruct<fuse_read_in>(body);
    std::shared_ptr<Listing> listing;
    if (in) {
        const std::lock_guard lock(mutex_);
        if (const auto found = listings_.find(in->fh); found != listings_.end()) {
            listing = found->second;
        }
    }
    if (!listing) {
        return failed(EBADF);
    }
    // Each listing has its own lock, so reads of different folders go on at once while reads of
    // one listing wait for each other.
    const std::lock_guard lock(listing->mutex);
    if (in->offset == 0) {
        // A listing from the top (the first, or one rewound) reads the folder afresh.
        listing->entries.clear();
        // A fresh descriptor is opened for the walk because closedir closes the descriptor given
        // to fdopendir; `folder` stays open for later rewinds and fsync.
        const int fresh = ::openat(listing->folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* folder = fresh < 0 ? nullptr : ::fdopendir(fresh);
        if (folder == nullptr) {
            const int error = errno;
            if (fresh >= 0) {
                ::close(fresh);
            }
            return failed(error);
        }
        // readdir also returns "." and "..", and they are passed on like any other entry.
        while (const dirent* entry = ::readdir(folder)) {
            listing->entries.push_back({entry->d_name, entry->d_ino, entry->d_type});
        }
        ::closedir(folder);
    }
    FuseAnswer answer;
    // Each entry's offset is its index plus one, so a READDIR with offset k resumes at entry k. An
    // offset at or past the end gives an empty payload, which ends the listing. Offset 0 always
    // reads the folder again, so a listing that starts from the top sees the folder as it is now.
    for (std::size_t index = in->offset; index < listing->entries.size(); ++index) {
        const ListedEntry& entry = listing->entries[index];
        // For example, the name "file" needs 24 + 4 = 28 bytes, aligned up to 32, so 4096 bytes
        // hold 128 such entries. An entry that would pass `in->size` ends the reply, and the
        // kernel asks for it in its next read.
        const std::size_t size = FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + entry.name.size());
        if (answer.payload.size() + size > in->size) {
            break;
        }
        const DirentHead head{entry.inode, index + 1, static_cast<std::uint32_t>(entry.name.size()),
                              entry.type};
        const std::size_t at = answer.payload.size();
        // The zero fill also pads the alignment bytes after the name.
        answer.payload.resize(at + size, '\0');
        std::memcpy(answer.payload.data() + at, &head, sizeof head);
        std::memcpy(answer.payload.data() + at + sizeof head, entry.name.data(), entry.name.size());
    }
    return answer;
}

}  // namespace tovra::test
