#pragma once

#include <functional>
#include <memory>
#include <set>
#include <stop_token>
#include <string>

#include "TovraCore/engine/InodeLedger.hpp"
#include "TovraCore/engine/MeasureResult.hpp"

namespace tovra {

/// Directory names a measurement does not descend into. Transparent, so names are looked up without
/// copying them.
using SkipNames = std::set<std::string, std::less<>>;

/// Measures how many bytes a path holds: a directory tree, or a single file as a one-entry tree.
///
/// The walk is physical (links are counted as links, never followed), stays on the root's device (a
/// mount point below the root counts only as its own directory entry) and never changes the working
/// directory. With a ledger, a regular file with more than one link counts only the first time any
/// measurement sharing that ledger meets it; without one, every link counts.
struct FileMeasurer {
    std::shared_ptr<InodeLedger> ledger;

    /// Never throws. A missing path gives `rootMissing`; a symbolic link gives an empty result (the link
    /// is not followed); a directory that cannot be opened gives `rootUnreadable`. Directories named in
    /// `skipNames` below the root are not entered, but their own blocks are counted; a file of such a
    /// name counts like any other. `stop` is checked at every entry; on a stop the counts so far are
    /// kept and `cancelled` is set.
    [[nodiscard]] MeasureResult measure(const std::string& path, const SkipNames& skipNames = {},
                                        std::stop_token stop = {}) const;
};

}  // namespace tovra
