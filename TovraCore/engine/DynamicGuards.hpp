#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "TovraCore/engine/ProcessListing.hpp"
#include "TovraCore/engine/UsageChecker.hpp"

namespace tovra::DynamicGuards {

/// Whether the application that owns a per-application folder is running, independent of any rule:
/// - a "<id>.ShipIt" folder anywhere is in use while a process with exactly that id runs;
/// - any other folder directly in `cacheFolder` (the user's cache folder) is in use while a process
///   runs whose application id (a sandboxed application's) or executable name equals the folder's
///   name, ignoring ASCII case ("~/.cache/thunderbird" while "thunderbird" runs);
/// - a ".../Library/Caches/<reverse-domain id>" folder (three or more dot-separated parts) is in use
///   while a process with that application id runs (compared ignoring ASCII case).
/// Gives `inUse` with "usage.appRunning" and the folder's name (for an updater folder, the id);
/// `usageUncertain` with "usage.processListUnavailable" for such a folder when the table could not be
/// listed; absent (no objection) for anything else, an absent path included.
[[nodiscard]] std::optional<UsageVerdict> owningAppRunning(const std::optional<std::string>& path,
                                                           const ProcessTable& processes,
                                                           std::string_view cacheFolder);

/// What `owningAppRunning` needs to know of the processes for `path`: nothing for a path it does not
/// look at; application ids for the folders it looks at, and the folder's name as an executable name
/// for a folder directly in `cacheFolder`.
[[nodiscard]] ProcessInterest interestOf(const std::optional<std::string>& path,
                                         std::string_view cacheFolder);

}  // namespace tovra::DynamicGuards
