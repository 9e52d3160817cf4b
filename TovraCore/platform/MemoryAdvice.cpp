#include "TovraCore/platform/MemoryAdvice.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace tovra {

void adviseHugePages(void* data, std::size_t bytes) noexcept {
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (data == nullptr || pageSize <= 0) {
        return;
    }
    const auto page = static_cast<std::uintptr_t>(pageSize);
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // madvise takes whole pages: the first page boundary inside the buffer up to the last one.
    const std::uintptr_t from = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t to = (begin + bytes) & ~(page - 1);
    if (from < to) {
        // Refused advice (no huge pages configured, an old kernel) changes nothing.
        (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
}

}  // namespace tovra
