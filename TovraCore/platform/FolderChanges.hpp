#pragma once

// Which entries of a few folders were made, removed or renamed since the last look: one inotify
// instance, read without waiting. Lets a caller keep what it read of those entries from one look to
// the next and read again only the names that changed.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TovraCore/platform/FileDescriptor.hpp"

namespace tovra {

class FolderChanges {
public:
    /// What happened since the last `read`.
    struct Changes {
        /// Events were lost (too many queued) or could not be read: any entry may have changed.
        bool lostTrack = false;
        /// The names made, removed or renamed (either way), each with the key of its folder.
        std::vector<std::pair<int, std::string>> touched;
        /// The keys of folders no longer watched (removed, or their file system unmounted): any of
        /// their entries may have changed, and a key may later stand for another folder.
        std::vector<int> forgotten;

        friend bool operator==(const Changes&, const Changes&) = default;
    };

    /// Watches the folder that `folder` (a descriptor of any kind) is open on, whatever path led to
    /// it, for entries made, removed or renamed. Its key: the same folder always gives the same key.
    /// Absent when it cannot be watched (the user's inotify instances or watches are used up, no
    /// /proc, ...). The inotify instance is made at the first watch.
    [[nodiscard]] std::optional<int> watch(const FileDescriptor& folder);

    /// What happened to the watched folders since the last read; nothing when nothing is watched.
    [[nodiscard]] Changes read();

    /// The inotify descriptor, readable while changes wait to be read: for a caller that waits for
    /// changes (poll, an event loop) instead of reading now and then. -1 before the first watch.
    [[nodiscard]] int descriptor() const { return instance_.get(); }

private:
    FileDescriptor instance_;
};

}  // namespace tovra
