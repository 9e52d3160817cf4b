#pragma once

#include "app/model/AppEnvironment.hpp"

namespace tovra::app {

/// The environment of the running application: the system's (app/platform) with the analysis store,
/// whose credentials live in the Secret Service. The store is made here, at the top of app/ beside the
/// views' assembly, since the analysis service sits above the platform floor and the shell.
[[nodiscard]] AppEnvironment applicationEnvironment();

}  // namespace tovra::app
