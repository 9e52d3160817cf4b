#include "app/ApplicationViews.hpp"

#include "app/dashboard/SettingsView.hpp"

namespace tovra::app {

std::shared_ptr<const ViewSlots> applicationViews() {
    auto views = std::make_shared<ViewSlots>();
    views->settings = makeSettingsView;
    // Each view folder registers its pages and sheet contents here as it lands; an empty slot shows
    // the shell's placeholder.
    return views;
}

}  // namespace tovra::app
