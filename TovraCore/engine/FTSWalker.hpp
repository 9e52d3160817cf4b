#pragma once

// A callback-driven walk over a file tree with the events of fts: physical (links are reported, never
// followed), without changing the working directory, in the order the directories list their entries.
// The walk itself is TovraCore/platform/DirectoryWalk, which works relative to directory descriptors.

#include <functional>
#include <string>
#include <string_view>

#include "TovraCore/platform/DirectoryWalk.hpp"
#include "TovraCore/platform/WalkEntry.hpp"

namespace tovra::FTSWalker {

/// What kind of entry the walk reports.
using Info = WalkInfo;

/// The visitor's answer. `skip` keeps the walk out of a directory reported as `directoryPre`.
enum class Decision { continueWalk, skip, stop };

/// One reported entry, valid only during the visit.
using Entry = WalkEntry;

/// The entry kind for a value of `fts_info`.
[[nodiscard]] Info infoFor(int ftsInfo);

/// Walks the tree under `root`, calling `visit` for every entry, the root included. Crosses onto other
/// devices only when `crossDevices` is true; the mount points of `neverTouched` below the root are not
/// even looked at unless their file systems answered (DirectoryWalk). Returns false only when the walk
/// cannot start (an empty root, or one with a NUL byte); stopping from `visit` is a normal end.
bool walk(const std::string& root, bool crossDevices, const std::function<Decision(const Entry&)>& visit,
          MountPointsNeverTouched neverTouched = {});

}  // namespace tovra::FTSWalker
