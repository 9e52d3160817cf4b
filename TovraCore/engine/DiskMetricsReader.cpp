/*
 * Measures a volume with statvfs and names it from the mount table. read checks the path, calls
 * statvfs, turns block counts into bytes with bytes, and asks volumeName for the label or
 * mount-point name; homeVolumePath picks the mount point to pass to read.
 */
#include "TovraCore/engine/DiskMetricsReader.hpp"

#include <sys/statvfs.h>

#include <chrono>

#include "TovraCore/model/Saturating.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/MountTable.hpp"
#include "TovraCore/platform/WatchedCalls.hpp"

namespace tovra::DiskMetricsReader {
namespace {

// Multiplies a block count by the fragment size, so 1,000,000 blocks of 4,096 bytes give
// 4,096,000,000; on overflow the largest uint64 is clamped instead.
std::int64_t bytes(std::uint64_t count, std::uint64_t unit) {
    std::uint64_t product = 0;
    return __builtin_mul_overflow(count, unit, &product) ? clampToInt64(~std::uint64_t{0})
                                                         : clampToInt64(product);
}

std::optional<std::string> volumeName(const std::string& path) {
    const auto canonical = FS::canonicalPath(path);
    if (!canonical) {
        return std::nullopt;
    }
    // The canonical path is looked up, so a path through a symlink is named after the volume it
    // really lies on.
    const auto entry = MountTable::entryHolding(*canonical, MountTable::readMountInfo());
    if (!entry) {
        return std::nullopt;
    }
    const auto label = MountTable::deviceLabel(entry->major, entry->minor);
    // Stored texts must be UTF-8; a label or folder name in another encoding is shown with replacements.
    return FS::replacingInvalidUtf8(label ? *label : FS::lastPathComponent(entry->mountPoint));
}

}  // namespace

std::optional<DiskMetrics> read(const std::string& volumePath) {
    // The path is stored with the reading; a path that cannot be stored gives no reading.
    if (!FS::isValidUtf8(volumePath)) {
        return std::nullopt;
    }
    struct statvfs fs {};
    if (Watched::statvfs(volumePath.c_str(), &fs) != 0) {
        return std::nullopt;
    }
    DiskMetrics metrics;
    metrics.volumePath = volumePath;
    metrics.volumeName = volumeName(volumePath);
    metrics.totalCapacity = bytes(fs.f_blocks, fs.f_frsize);
    // This uses f_bavail, not f_bfree, so space held back for privileged users is not counted.
    metrics.availableCapacity = bytes(fs.f_bavail, fs.f_frsize);
    metrics.measuredAt = std::chrono::system_clock::now();
    metrics.source = "statvfs";
    return metrics;
}

std::string homeVolumePath(const std::string& home) {
    return MountTable::mountPointHolding(home).value_or(home);
}

}  // namespace tovra::DiskMetricsReader
