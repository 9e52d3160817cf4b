#pragma once

// Runs one scan: the session, the disk reading, the rejected rules, one inventory walk, one process
// listing and one inode ledger, then the adapters side by side, and finally the merged, protected,
// nested and ranked findings.

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "TovraCore/engine/CommandRunning.hpp"
#include "TovraCore/engine/ProcessListing.hpp"
#include "TovraCore/engine/RuleBook.hpp"
#include "TovraCore/engine/ScanOptions.hpp"
#include "TovraCore/engine/ScannerAdapter.hpp"
#include "TovraCore/model/ProtectedEntry.hpp"
#include "TovraCore/model/ScanSession.hpp"

namespace tovra {

/// A value built for one scan and dropped after it; nothing is kept between scans.
struct DiskScanner {
    /// Started in this order; none may be null.
    std::vector<std::shared_ptr<const ScannerAdapter>> adapters;
    RuleBook rules;
    /// Handed to the adapters; the scanner itself never runs a command. Must not be null.
    std::shared_ptr<const CommandRunning> runner;
    /// Read exactly once per scan. Null counts as a listing that failed.
    std::shared_ptr<const ProcessListing> processListing;
    /// The user's home folder as the system gives it ($HOME; a link stays a link). The user's other
    /// folders (the XDG base and user folders) are read once at the start of each scan, in their given
    /// and resolved forms, and shared by the inventory, the adapters and the policy.
    std::string home;
    /// How many adapters may run at the same time; values below 1 count as 1.
    int maxConcurrentAdapters = 1;

    /// Runs the scan on the calling thread, with each adapter on a thread of its own and the file trees
    /// (the scan folders' and those the adapters measure) spread over a pool of `options.poolSize`
    /// walkers that ends with the scan. The session is the same whatever the pool's size: a file with
    /// several names counts in the first adapter in list order that meets it. Never fails: every
    /// problem, an adapter that throws included, becomes an issue of the session.
    ///
    /// The scan folders are resolved to their real paths, the session's roots: one that does not
    /// resolve (missing, or a part of its way cannot be looked at) is left out and named in an
    /// "issue.scanFolderNotFound" issue. A file system that may not answer (a network share, FUSE, an
    /// automount point, a virtual machine's share) is asked before anything looks at it, with
    /// `options.answerDeadline`, by one set of answers for the whole scan (FileSystemAnswers): those on
    /// the ways of the scan folders and of the user's folders, and those mounted inside the scan
    /// folders, at once at the start. One that did not answer is sent nothing more: a scan folder there
    /// is not walked, and it, a file system mounted inside a scan folder, and a base folder of the
    /// user's (home, cache, configuration, data, state) there are each named in an "issue.didNotAnswer"
    /// issue; the rest of the scan goes on. A folder inside a scan folder that another file system is
    /// mounted on, which the walk passes over since it does not cross devices, is named in an
    /// "issue.otherFileSystemNotScanned" issue.
    ///
    /// `progress` (may be empty) is called on the calling thread after each finished adapter, one call
    /// at a time, with counts that increase by one. Once `stop` is triggered the running adapters see
    /// their context's token triggered, no further adapter starts, and the outputs of those that were
    /// running are still collected; the session is then marked cancelled and ends with the
    /// "issue.cancelled" issue.
    [[nodiscard]] ScanSession scan(const ScanOptions& options,
                                   const std::vector<ProtectedEntry>& protectedEntries,
                                   std::function<void(const ScanProgress&)> progress,
                                   std::stop_token stop) const;
};

}  // namespace tovra
