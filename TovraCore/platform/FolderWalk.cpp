#include "TovraCore/platform/FolderWalk.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "TovraCore/platform/FS.hpp"

namespace tovra {
namespace {

constexpr int kOpenFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

/// The components of "/" or a plain absolute path.
std::vector<std::string_view> namesBelowRoot(std::string_view path) {
    std::vector<std::string_view> components;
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

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        (void)close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

int FileDescriptor::close() noexcept {
    if (fd_ < 0) {
        return 0;
    }
    // The descriptor is released whatever close reports; a retry could close a reused number.
    const int result = ::close(std::exchange(fd_, -1));
    return result == 0 ? 0 : errno;
}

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

FolderChain openFolderChain(std::string_view folderPath) {
    FolderChain chain;
    if (folderPath != "/" && !isPlainAbsolutePath(folderPath)) {
        chain.error = EINVAL;
        return chain;
    }
    FileDescriptor root(::open("/", kOpenFolderFlags));
    if (!root.isOpen()) {
        chain.error = errno;
        return chain;
    }
    chain.folders.push_back(std::move(root));
    for (const auto component : namesBelowRoot(folderPath)) {
        const std::string name(component);
        FileDescriptor next(::openat(chain.last().get(), name.c_str(), kOpenFolderFlags));
        if (!next.isOpen()) {
            // O_PATH | O_NOFOLLOW would open a link itself; O_DIRECTORY turns that into ENOTDIR.
            chain.error = errno == ELOOP ? ENOTDIR : errno;
            return chain;
        }
        chain.folders.push_back(std::move(next));
    }
    return chain;
}

std::optional<FileIdentity> identityAt(const FileDescriptor& folder, const std::string& name, int& error) {
    struct stat st {};
    if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        error = errno;
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                        FS::fileKind(st)};
}

std::string leadingComponents(std::string_view path, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < count; ++i) {
        end = path.find('/', end + 1);
        if (end == std::string_view::npos) {
            return std::string(path);
        }
    }
    return count == 0 ? std::string("/") : std::string(path.substr(0, end));
}

}  // namespace tovra
