#pragma once

// The pages of the main window's sidebar. The stored text ("raw value") of a case is its name; it
// also builds the page's localisation key ("sidebar." + raw value).

#include <array>
#include <optional>
#include <string_view>

#include "TovraCore/model/StoredEnum.hpp"

namespace tovra::app {
enum class SidebarItem { summary, recommendations, largeFiles, appsProjects, protected_, history };
}  // namespace tovra::app

template <>
struct tovra::EnumTexts<tovra::app::SidebarItem> {
    static constexpr std::array<std::string_view, 6> texts{"summary",      "recommendations", "largeFiles",
                                                           "appsProjects", "protected",       "history"};
};

namespace tovra::app {

/// The item whose raw value is exactly `raw` (case-sensitive); absent for any other text.
[[nodiscard]] inline std::optional<SidebarItem> sidebarItemFromRawValue(std::string_view raw) {
    return fromStoredText<SidebarItem>(raw);
}

}  // namespace tovra::app
