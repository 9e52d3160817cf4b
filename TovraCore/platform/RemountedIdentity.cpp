/*
 * Re-derives a recorded identity's device after an automounted file system was mounted anew,
 * deciding from the given mount table entries alone.
 */
#include "TovraCore/platform/RemountedIdentity.hpp"

#include <sys/sysmacros.h>

#include <algorithm>
#include <string>

#include "TovraCore/platform/TextHelpers.hpp"

namespace tovra {
namespace {

std::uint64_t deviceOf(const MountTable::MountEntry& entry) {
    return makedev(entry.major, entry.minor);
}

}  // namespace

FileIdentity identityAfterRemount(const FileIdentity& recorded, std::string_view path,
                                  const std::vector<MountTable::MountEntry>& entries) {
    const auto holder = MountTable::entryHolding(std::string(path), entries);
    // A path no entry holds, an autofs entry itself, or a device that still matches leaves nothing
    // to re-derive.
    if (!holder || holder->fileSystemType == "autofs" || deviceOf(*holder) == recorded.device) {
        return recorded;
    }
    const bool isAutomounted =
        std::any_of(entries.begin(), entries.end(), [&](const MountTable::MountEntry& entry) {
            return entry.fileSystemType == "autofs" && isAtOrBelow(holder->mountPoint, entry.mountPoint);
        });
    const bool isRecordedDeviceMounted =
        std::any_of(entries.begin(), entries.end(),
                    [&](const MountTable::MountEntry& entry) { return deviceOf(entry) == recorded.device; });
    // Only a mount at or below an autofs point, whose recorded device no entry shows any more,
    // takes the new device: recorded 0:45, absent from the table, holder now 0:52, gives 0:52.
    if (!isAutomounted || isRecordedDeviceMounted) {
        return recorded;
    }
    FileIdentity now = recorded;
    now.device = deviceOf(*holder);
    return now;
}

}  // namespace tovra
