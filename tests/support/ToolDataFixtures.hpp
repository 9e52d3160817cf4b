#pragma once

// Fixtures for the data that developer tools and desktop apps keep below the home folder: property
// lists written the way the tools write them, folders of an exact allocated size, and a whole
// developer home for tests that run several adapters over it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "TovraCore/platform/PropertyList.hpp"
#include "support/PropertyListBytes.hpp"

namespace tovra::test {

/// Writes the dictionary as a property list, creating parent folders.
void writePlist(const std::string& path, const PlistDictionary& dictionary, PlistFormat format);

/// Creates `folder` (and its parents) holding one file whose blocks are reserved, not written, so that
/// the folder's allocated bytes (its own blocks included) reach `atLeast`, rounded up to whole blocks
/// by the file system. Returns the folder's allocated bytes as measured. Fast: nothing is written.
std::int64_t makeFolderOfAllocatedSize(const std::string& folder, std::int64_t atLeast);

/// A developer's tool data written below a home folder, and what each adapter should make of it.
struct ToolDataHome {
    /// By adapter id ("xcode", "apps", "iosBackups", "android", "packages", "system"): the finding ids
    /// in the order the adapter reports them.
    std::map<std::string, std::vector<std::string>> findingIDs;
};

/// Writes Xcode derived data (with and without "info.plist", a shared cache), an archive, device
/// support, two simulator devices, a device backup, editor data, two model stores (one in the cache
/// folder, beside an access token), one application cache above the size cut-off and one below, an
/// updater cache, a package cache in the cache folder, two virtual Android devices (one with a
/// hostile "path") and a home Trash holding one item, each at its default place on this platform
/// (no XDG variable set) below `home`.
ToolDataHome writeToolDataHome(const std::string& home);

}  // namespace tovra::test
