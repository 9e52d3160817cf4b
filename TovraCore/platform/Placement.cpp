/*
 * Finds where an entry lies by pairing its device with the mount id from its status, asking the
 * lazily read mount table for the mount holding its path only when the status has none.
 */
#include "TovraCore/platform/Placement.hpp"

namespace tovra {

Placement placementOf(const EntryStatus& status, const std::string& path, MountTable::LazyTable& table) {
    return Placement{status.mountID ? status.mountID : table.idHolding(path), status.identity.device};
}

std::optional<Placement> placementAt(const FileDescriptor& folder, const std::string& name,
                                     const std::string& path, MountTable::LazyTable& table, int& error) {
    const auto status = statusAt(folder.get(), name.c_str(), error);
    if (!status) {
        return std::nullopt;
    }
    return placementOf(*status, path, table);
}

}  // namespace tovra
