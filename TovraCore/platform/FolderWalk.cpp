/*
 * Walks an absolute path from "/" by opening each component relative to the previous folder's
 * descriptor without following links. For each folder it records the identity and placement. A
 * deque keeps only the last few descriptors, and a separate duplicate of the first folder of the
 * current mount is replaced whenever the placement changes. The first failure stops the walk, and
 * its errno is kept.
 */
#include "TovraCore/platform/FolderWalk.hpp"
#include "TovraCore/platform/WatchedCalls.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace tovra {
namespace {

constexpr int kOpenFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

/// The components of "/" or a plain absolute path.
std::vector<std::string_view> namesBelowRoot(std::string_view path) {
    std::vector<std::string_view> components;
    // Starts past the leading slash, so "/" gives no components and "/a/b" gives "a" then "b"; a
    // doubled slash gives an empty component.
    std::size_t start = 1;
    while (start < path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

}  // namespace

bool isPlainAbsolutePath(std::string_view path) {
    // A NUL byte would end the text the system sees early, naming another entry.
    if (path.size() < 2 || path.front() != '/' || path.back() == '/' ||
        path.find('\0') != std::string_view::npos) {
        return false;
    }
    for (const auto component : namesBelowRoot(path)) {
        if (component.empty() || component == "." || component == "..") {
            return false;
        }
    }
    return true;
}

const FileDescriptor& FolderDescent::folder(std::size_t stepsUp) const {
    return folders_[folders_.size() - 1 - stepsUp];
}

FolderDescent FolderDescent::walk(std::string_view folderPath, std::size_t kept, MountTableWatch* mounts) {
    FolderDescent descent;
    descent.table_ = MountTable::LazyTable(mounts);
    // A kept of 0 becomes 1, so the last folder is always held for folder() and releaseLast.
    kept = std::max<std::size_t>(kept, 1);
    if (folderPath != "/" && !isPlainAbsolutePath(folderPath)) {
        descent.error_ = EINVAL;
        return descent;
    }
    // Each folder's place is compared with the one before; where it changes, a mount begins.
    const auto step = [&descent, kept](FileDescriptor next, std::string_view path) {
        int error = 0;
        const auto status = statusAt(next.get(), "", error);
        if (!status) {
            return error;
        }
        const Placement placement = placementOf(*status, std::string(path), descent.table_);
        // The root always starts a mount; after it, a new mount top is taken only where the
        // placement differs from the folder above.
        if (descent.folders_.empty() || placement != descent.placement_) {
            // A duplicate is kept because `next` itself moves into the deque and may later be
            // popped from it.
            FileDescriptor top(::fcntl(next.get(), F_DUPFD_CLOEXEC, 0));
            if (!top.isOpen()) {
                return errno;
            }
            descent.mountTop_ = std::move(top);
            // For "/" depth_ is still 0; for later components it has already been incremented to
            // count this one.
            descent.mountTopDepth_ = descent.depth_;
        }
        descent.placement_ = placement;
        descent.identities_.push_back(status->identity);
        descent.folders_.push_back(std::move(next));
        // Past `kept` descriptors the oldest is dropped, while identities_ still grows by one for
        // each folder.
        if (descent.folders_.size() > kept) {
            descent.folders_.pop_front();
        }
        return 0;
    };

    FileDescriptor root(Watched::openat(AT_FDCWD, "/", kOpenFolderFlags));
    descent.error_ = root.isOpen() ? step(std::move(root), "/") : errno;
    for (const auto component : namesBelowRoot(folderPath)) {
        if (descent.error_ != 0) {
            break;
        }
        const std::string name(component);
        FileDescriptor next(Watched::openat(descent.folder().get(), name.c_str(), kOpenFolderFlags));
        if (!next.isOpen()) {
            // O_PATH | O_NOFOLLOW would open a link itself; O_DIRECTORY turns that into ENOTDIR.
            descent.error_ = errno == ELOOP ? ENOTDIR : errno;
            break;
        }
        ++descent.depth_;
        // The offset just past this component, so the prefix is the path of the folder just
        // opened, e.g. "/a/b" for component "b".
        const std::size_t end =
            static_cast<std::size_t>(component.data() + component.size() - folderPath.data());
        descent.error_ = step(std::move(next), folderPath.substr(0, end));
    }
    return descent;
}

}  // namespace tovra
