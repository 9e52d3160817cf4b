#pragma once

#include <optional>
#include <string>

#include "TovraCore/engine/ProcessListing.hpp"
#include "TovraCore/engine/UsageChecker.hpp"

namespace tovra::DynamicGuards {

/// Whether the application that owns a per-application folder is running, independent of any rule:
/// a ".../Library/Caches/<reverse-domain id>" folder (three or more dot-separated parts) is in use while a
/// process with that application id runs (compared ignoring ASCII case); a "<id>.ShipIt" folder anywhere
/// is in use while a process with exactly that id runs. Gives `inUse` with "usage.appRunning" and the
/// id; `usageUncertain` with "usage.processListUnavailable" for such a folder when the table could not be
/// listed; absent (no objection) for anything else, an absent path included.
[[nodiscard]] std::optional<UsageVerdict> owningAppRunning(const std::optional<std::string>& path,
                                                           const ProcessTable& processes);

}  // namespace tovra::DynamicGuards
