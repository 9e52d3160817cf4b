#pragma once

// The page of each sidebar item, for the main window's detail area. Every page is built anew when the
// page or the language changes, reads the model itself and is named "page.<raw value>". A page whose
// slot the application left empty is a placeholder showing the page's title.

#include <QWidget>

#include "app/model/SidebarItem.hpp"
#include "app/shell/ViewSlots.hpp"

namespace tovra::app {

class AppModel;

/// The page in `views` for `item`, or its placeholder; `views` may be null.
[[nodiscard]] QWidget* makePage(const ViewSlots* views, SidebarItem item, AppModel& model, QWidget* parent);

/// The object name of a page: "page." + the item's raw value.
[[nodiscard]] QString pageName(SidebarItem item);

/// A page that only shows the item's title.
[[nodiscard]] QWidget* makePlaceholderPage(SidebarItem item, QWidget* parent);

}  // namespace tovra::app
