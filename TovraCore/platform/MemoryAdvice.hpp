#pragma once

// Advice to the kernel about how a large buffer will be used.

#include <cstddef>

namespace tovra {

/// From this size on a buffer that is about to be filled at once is worth backing with huge pages.
inline constexpr std::size_t kHugePagesFromBytes = std::size_t{4} << 20;

/// Asks the kernel to back the whole pages of `bytes` bytes at `data` with huge pages when they are
/// first touched: one fault per huge page instead of one per small page, which is most of the cost of
/// filling a fresh buffer of many megabytes. Only advice: without huge pages nothing changes.
void adviseHugePages(void* data, std::size_t bytes) noexcept;

}  // namespace tovra
