#include "TovraCore/platform/RegularFileRead.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "TovraCore/platform/MemoryAdvice.hpp"
#include "TovraCore/platform/WatchedCalls.hpp"

namespace tovra {

std::optional<std::string> readRegularFile(int fd, std::size_t maxBytes) {
    struct stat st {};
    if (Watched::fstatat(fd, "", &st, AT_EMPTY_PATH) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        return std::nullopt;
    }
    // One byte more than the file holds, so that its end is seen without growing (and copying) the
    // buffer; a file that grows while being read still grows it.
    const std::size_t capacity = std::min(maxBytes, static_cast<std::size_t>(st.st_size) + 1);
    std::string bytes;
    bytes.reserve(capacity);
    if (capacity >= kHugePagesFromBytes) {
        adviseHugePages(bytes.data(), capacity);
    }
    bytes.resize(capacity);
    std::size_t done = 0;
    while (true) {
        if (done == bytes.size()) {
            if (bytes.size() >= maxBytes) {
                // Full to the cap: only an immediate end of file keeps the content acceptable.
                char probe = 0;
                if (Watched::read(fd, &probe, 1) != 0) {
                    return std::nullopt;
                }
                break;
            }
            bytes.resize(std::min(maxBytes, bytes.size() + 65536));
        }
        const ssize_t n = Watched::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace tovra
