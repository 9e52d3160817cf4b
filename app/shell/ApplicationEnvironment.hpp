#pragma once

#include "app/model/AppEnvironment.hpp"

namespace tovra::app {

/// The environment of the running application: the system's (app/platform) with the analysis store,
/// whose credentials live in the Secret Service. The store is made here, above the platform floor,
/// since the analysis service sits beside the views.
[[nodiscard]] AppEnvironment applicationEnvironment();

}  // namespace tovra::app
