#pragma once

#include "app/model/AppEnvironment.hpp"

namespace tovra::app {

/// The environment of the running application: this user's home and data folders, the system clock,
/// the disk that holds the home folder, the shipped rules, the real scanner, the cleanup's command
/// runner, process table and Trash, notifications on the session bus, the autostart login item, the
/// build's update feed and the analysis store with its credentials in the Secret Service.
[[nodiscard]] AppEnvironment systemEnvironment();

}  // namespace tovra::app
