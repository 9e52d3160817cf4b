#pragma once

// Which view fills each of the shell's slots in the application. The one place that knows every view
// folder; the shell and the views themselves know only the slots.

#include <memory>

#include "app/shell/ViewSlots.hpp"

namespace tovra::app {

[[nodiscard]] std::shared_ptr<const ViewSlots> applicationViews();

}  // namespace tovra::app
