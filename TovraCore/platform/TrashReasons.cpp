#include "TovraCore/platform/TrashReasons.hpp"

#include <cstring>

namespace tovra::trash_reason {

std::string systemMessage(int error) {
    char buffer[256] = {};
    // The GNU strerror_r returns either the buffer or a static text.
    return ::strerror_r(error, buffer, sizeof buffer);
}

}  // namespace tovra::trash_reason
