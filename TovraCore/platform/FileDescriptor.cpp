#include "TovraCore/platform/FileDescriptor.hpp"

#include <cerrno>

#include "TovraCore/platform/WatchedCalls.hpp"

namespace tovra {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        (void)close();
        fd_ = std::exchange(other.fd_, -1);
        device_ = std::exchange(other.device_, std::nullopt);
    }
    return *this;
}

int FileDescriptor::close() noexcept {
    if (fd_ < 0) {
        return 0;
    }
    // The descriptor is released whatever close reports; a retry could close a reused number. On a file
    // system that may not answer, a job's thread hands it to that file system's requester.
    const int fd = std::exchange(fd_, -1);
    const auto device = std::exchange(device_, std::nullopt);
    const int result = device ? Watched::close(Watched::OnDevice{*device}, fd) : Watched::close(fd);
    return result == 0 ? 0 : errno;
}

}  // namespace tovra
