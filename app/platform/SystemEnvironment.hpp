#pragma once

#include "app/model/AppEnvironment.hpp"

namespace tovra::app {

/// The system's side of the running application's environment: this user's home and data folders, the
/// system clock, the disk that holds the home folder, the shipped rules, the real scanner, the cleanup's
/// command runner, process table and Trash, notifications on the session bus, the autostart login item
/// and the build's update feed. No analysis store: the application adds it (app/ApplicationEnvironment).
[[nodiscard]] AppEnvironment systemEnvironment();

}  // namespace tovra::app
