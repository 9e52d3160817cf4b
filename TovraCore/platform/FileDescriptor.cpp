#include "TovraCore/platform/FileDescriptor.hpp"

#include <cerrno>

#include "TovraCore/platform/WatchedCalls.hpp"

namespace tovra {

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
    // The descriptor is released whatever close reports; a retry could close a reused number. On a file
    // system that may not answer, a job's thread hands it to that file system's requester.
    const int result = Watched::close(std::exchange(fd_, -1));
    return result == 0 ? 0 : errno;
}

}  // namespace tovra
