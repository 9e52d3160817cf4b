/*
 * Maps a home-relative location from an adapter's table to a folder on this platform. A linear
 * search of a fixed table finds the location's row, whose base names one of the user folders and
 * whose relative part is appended below it. Locations not in the table stay under home unchanged,
 * and rows without a base give no folder.
 */
#include "TovraCore/platform/HomeLocations.hpp"

#include <algorithm>
#include <array>

namespace tovra {
namespace {

enum class Base { none, cache, config, data };

struct Row {
    std::string_view location;
    Base base;
    /// Below the base folder; empty for the base folder itself.
    std::string_view relative;
};

// Rows match only the whole, exact text of a location, so a location not listed falls through to
// home.
constexpr auto kTable = std::to_array<Row>({
    {"Library/Application Support/Code", Base::config, "Code"},
    {"Library/Application Support/Code - Insiders", Base::config, "Code - Insiders"},
    {"Library/Application Support/Cursor", Base::config, "Cursor"},
    {"Library/Application Support/Claude/vm_bundles", Base::none, {}},
    {".cache/huggingface", Base::cache, "huggingface/hub"},
    {"Library/Caches", Base::cache, {}},
    {"Library/Caches/Yarn", Base::cache, "yarn"},
    {"Library/Caches/Homebrew", Base::cache, "Homebrew"},
    {"Library/Caches/CocoaPods", Base::none, {}},
    {"Library/Caches/org.swift.swiftpm", Base::cache, "org.swift.swiftpm"},
    {"Library/Caches/pip", Base::cache, "pip"},
    {"Library/pnpm/store", Base::data, "pnpm/store"},
    {"Library/Logs", Base::none, {}},
});

// homeLocation returns before calling this with Base::none, so the fallback to home is never the
// answer it uses.
const std::string& baseFolder(Base base, const UserFolderPaths& folders) {
    switch (base) {
        case Base::cache: return folders.cacheHome;
        case Base::config: return folders.configHome;
        case Base::data: return folders.dataHome;
        case Base::none: break;
    }
    return folders.home;
}

}  // namespace

std::optional<std::string> homeLocation(std::string_view location, const UserFolderPaths& folders) {
    const auto row =
        std::find_if(kTable.begin(), kTable.end(), [&](const Row& r) { return r.location == location; });
    if (row == kTable.end()) {
        return folders.home + "/" + std::string(location);
    }
    if (row->base == Base::none) {
        return std::nullopt;
    }
    const std::string& base = baseFolder(row->base, folders);
    // Example: "Library/Caches/pip" gives cacheHome + "/pip"; "Library/Caches" has an empty
    // relative part and gives cacheHome itself.
    return row->relative.empty() ? base : base + "/" + std::string(row->relative);
}

}  // namespace tovra
