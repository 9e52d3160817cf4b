#pragma once

// The user's protections applied to a session between scans: the entry a "protect" action makes of a
// finding, and the mark every covered finding receives (the same one the scanner gives).

#include <string>
#include <vector>

#include "TovraCore/model/Finding.hpp"
#include "TovraCore/model/ProtectedEntry.hpp"
#include "TovraCore/model/ScanSession.hpp"
#include "TovraCore/platform/Date.hpp"

namespace tovra::app {

/// The entry that protects `finding` by `kind`, added at `now`. Its value: for a target, the first
/// target's protection key (the finding's id when it has no target); for a project, the owner path,
/// else the primary path, else the id; for a category, the category's stored text.
[[nodiscard]] ProtectedEntry protectedEntryFor(const Finding& finding, ProtectedEntry::Kind kind, Date now);

/// Marks every finding of `session` that one of `entries` covers as user-protected ("protection.user"),
/// whatever protection it had. Returns the ids of the marked findings, in session order.
std::vector<std::string> markProtectedFindings(ScanSession& session,
                                               const std::vector<ProtectedEntry>& entries);

}  // namespace tovra::app
