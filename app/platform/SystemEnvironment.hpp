#pragma once

#include "app/model/AppEnvironment.hpp"

namespace tovra::app {

/// The system's side of the running application's environment: this user's home and data folders, the
/// system clock, the disk that holds the home folder, the shipped rules, the real scanner and the
/// build's update feed. No analysis store: the application adds it (app/shell/ApplicationEnvironment).
[[nodiscard]] AppEnvironment systemEnvironment();

}  // namespace tovra::app
