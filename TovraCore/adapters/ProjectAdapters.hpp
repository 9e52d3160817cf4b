#pragma once

// What the Unity, Node and .NET adapters share: they visit the inventory's projects of their own
// kind, in order, and stop before the next project once the scan is cancelled.

#include <string>

#include "TovraCore/engine/ProjectRef.hpp"
#include "TovraCore/engine/ScanContext.hpp"
#include "TovraCore/platform/FS.hpp"

namespace tovra {

/// Calls `visit(root, name)` for each project of `kind` in `context.inventory.projects`, where `name`
/// is the root's last component (the owner of the project's findings). Checks `context.stop` before
/// each such project and returns when it is set.
template <typename Visit>
void forEachProject(const ScanContext& context, ProjectKind kind, Visit&& visit) {
    for (const auto& project : context.inventory.projects) {
        if (project.kind != kind) {
            continue;
        }
        if (context.stop.stop_requested()) {
            return;
        }
        visit(project.root, FS::lastPathComponent(project.root));
    }
}

}  // namespace tovra
