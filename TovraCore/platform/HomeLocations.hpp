#pragma once

// Where this platform keeps what the adapters' tables name by their home-relative locations. The
// tables speak of the folders of the original platform ("Library/Caches/pip"); this one table says
// where each lies here, so that a port to another platform swaps this table and nothing else.

#include <optional>
#include <string>
#include <string_view>

#include "TovraCore/platform/UserFolders.hpp"

namespace tovra {

/// The folder on this platform of the home-relative `location` of an adapter's table:
///   "Library/Application Support/{Code,Code - Insiders,Cursor}"  configHome + "/" + the editor's name
///   ".cache/huggingface" (the model store)                       cacheHome + "/huggingface/hub" (the
///                                                                tool's folder also holds its access
///                                                                token, which is never a target)
///   "Library/Caches"                                             cacheHome
///   "Library/Caches/{Yarn,Homebrew,org.swift.swiftpm,pip}"       cacheHome + "/" + "yarn", "Homebrew",
///                                                                "org.swift.swiftpm", "pip"
///   "Library/pnpm/store"                                         dataHome + "/pnpm/store"
///   "Library/Application Support/Claude/vm_bundles",             none: nothing of the kind exists here
///   "Library/Caches/CocoaPods", "Library/Logs"                   (the state folder holds state as well
///                                                                as logs and is never offered)
///   anything else                                                home + "/" + `location`, unchanged
/// Absent exactly for the locations that have no meaning here.
[[nodiscard]] std::optional<std::string> homeLocation(std::string_view location,
                                                      const UserFolderPaths& folders);

}  // namespace tovra
