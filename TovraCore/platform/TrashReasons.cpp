#include "TovraCore/platform/TrashReasons.hpp"

#include <cstring>

#include "TovraCore/platform/FS.hpp"

namespace tovra::trash_reason {

std::string systemMessage(int error) {
    char buffer[256] = {};
    // The GNU strerror_r returns either the buffer or a static text, in the locale's encoding.
    return FS::replacingInvalidUtf8(::strerror_r(error, buffer, sizeof buffer));
}

std::string recordable(const std::string& path) {
    return FS::replacingInvalidUtf8(path);
}

}  // namespace tovra::trash_reason
