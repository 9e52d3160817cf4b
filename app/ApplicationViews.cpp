#include "app/ApplicationViews.hpp"

#include "app/dashboard/OnboardingView.hpp"
#include "app/dashboard/SettingsView.hpp"
#include "app/dashboard/SummaryView.hpp"

namespace tovra::app {

std::shared_ptr<const ViewSlots> applicationViews() {
    auto views = std::make_shared<ViewSlots>();
    views->settings = makeSettingsView;
    views->pages[SidebarItem::summary] = makeSummaryView;
    views->onboarding = makeOnboardingView;
    // Each view folder registers its pages and sheet contents here as it lands; an empty slot shows
    // the shell's placeholder.
    return views;
}

}  // namespace tovra::app
