#pragma once

// The pure rules of the disk monitor's tick: when the daily scan is due, and what the low-disk
// notification says.

#include "TovraCore/model/AppSettings.hpp"
#include "TovraCore/model/DiskMetrics.hpp"
#include "TovraCore/platform/Date.hpp"
#include "app/model/Notifier.hpp"

namespace tovra::app {

/// The identifier of the low-disk notification: each one replaces the one before.
inline constexpr char lowDiskNotificationID[] = "tovra.lowDisk";

/// Seconds that must have passed, strictly, since the last daily scan started.
inline constexpr std::int64_t dailyScanIntervalSeconds = 86'400;

/// The daily scan is switched on, no scan runs, onboarding is complete, and more than a day has passed
/// since the last one started (never counts as long ago; a start in the future as not yet).
[[nodiscard]] bool isDailyScanDue(const AppSettings& settings, bool scanIdle, Date now);

/// The low-disk notification for a reading, in the current language: "notification.lowDisk.title",
/// and "notification.lowDisk.body" with the free space as its argument.
[[nodiscard]] LocalNotification lowDiskNotification(const DiskMetrics& reading);

}  // namespace tovra::app
