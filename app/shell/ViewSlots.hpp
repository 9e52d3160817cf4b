#pragma once

// The views the shell shows without owning them: the pages, the sheets' contents, the inspector and
// the settings. The application's entry fills the slots in; the shell links none of those views, so
// it builds, runs and is tested on its own, and an empty slot shows a placeholder.

#include <QWidget>

#include <functional>
#include <map>

#include "TovraCore/model/Enumerations.hpp"
#include "TovraCore/model/Finding.hpp"
#include "app/model/SidebarItem.hpp"

namespace tovra::app {

class AppModel;

struct ViewSlots {
    /// A view that reads the model itself; `parent` owns what it returns.
    using Maker = std::function<QWidget*(AppModel& model, QWidget* parent)>;
    /// The sheet of one category; `dismiss` closes it.
    using CategoryMaker = std::function<QWidget*(AppModel& model, FindingCategory category,
                                                 std::function<void()> dismiss, QWidget* parent)>;
    /// The inspector's view of a finding of the session.
    using InspectorMaker = std::function<QWidget*(AppModel& model, const Finding& finding, QWidget* parent)>;

    std::map<SidebarItem, Maker> pages;
    Maker onboarding;
    Maker execution;
    CategoryMaker category;
    InspectorMaker inspector;
    /// The settings window's content, built anew when the language changes.
    Maker settings;
};

}  // namespace tovra::app
