#include "TovraCore/platform/FileDescriptor.hpp"

#include <unistd.h>

#include <cerrno>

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
    // The descriptor is released whatever close reports; a retry could close a reused number.
    const int result = ::close(std::exchange(fd_, -1));
    return result == 0 ? 0 : errno;
}

}  // namespace tovra
