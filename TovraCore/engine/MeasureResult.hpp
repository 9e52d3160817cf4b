#pragma once

#include <cstdint>
#include <optional>

#include "TovraCore/model/ByteMeasurement.hpp"
#include "TovraCore/platform/Date.hpp"

namespace tovra {

/// What one measurement of a path found. Byte counts are in bytes; the counts saturate.
struct MeasureResult {
    /// Sum of the sizes of the regular files counted.
    std::int64_t logicalBytes = 0;
    /// Sum of the allocated blocks (512-byte units, in bytes) of every entry counted: files, directories,
    /// symbolic links and other entries.
    std::int64_t allocatedBytes = 0;
    std::int64_t fileCount = 0;
    /// Entries the walk could not read or stat.
    std::int64_t unreadableEntries = 0;
    /// Counted files whose content is not on the disk; Linux has no such files, so this stays 0 there.
    std::int64_t datalessFiles = 0;
    /// Regular files left out because the scan's ledger had already counted them.
    std::int64_t hardLinkedSkipped = 0;
    /// Newest whole-second modification time of the counted regular files.
    std::optional<Date> newestModification;
    /// The walk stopped because the caller was cancelled; the counts so far are kept.
    bool cancelled = false;
    /// The path itself could not be `lstat`ed.
    bool rootMissing = false;
    /// The path is a directory that cannot be opened, or the walk could not start.
    bool rootUnreadable = false;

    /// The size a finding carries: no byte counts (confidence `unavailable`) when the root is missing or
    /// unreadable; otherwise the counts, with the allocated bytes as the reclaimable estimate, `partial`
    /// when entries were unreadable or the walk was cancelled, else `measured`. Notes for unreadable
    /// entries, dataless files and skipped hard links (each with its count), then always the note on
    /// shared blocks.
    [[nodiscard]] ByteMeasurement byteMeasurement(Date measuredAt) const;

    friend bool operator==(const MeasureResult&, const MeasureResult&) = default;
};

}  // namespace tovra
