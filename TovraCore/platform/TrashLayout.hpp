#pragma once

// Names of the freedesktop.org Trash layout that code outside the Trash mover must recognise.

#include <algorithm>
#include <string_view>

namespace tovra {

/// What an info file's name adds to the name of its item: "info/NAME.trashinfo" describes "files/NAME".
inline constexpr std::string_view kTrashInfoSuffix = ".trashinfo";

/// Whether `name` is the name of a Trash folder at the top of a device: ".Trash" (shared by all
/// users) or ".Trash-" followed by a user id. What lies inside one is already in a Trash.
[[nodiscard]] constexpr bool isTrashFolderName(std::string_view name) {
    constexpr std::string_view kShared = ".Trash";
    constexpr std::string_view kPerUser = ".Trash-";
    if (name == kShared) {
        return true;
    }
    if (!name.starts_with(kPerUser) || name.size() == kPerUser.size()) {
        return false;
    }
    const std::string_view uid = name.substr(kPerUser.size());
    return std::all_of(uid.begin(), uid.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace tovra
