/*
 * Converts a finished measurement's counters into the ByteMeasurement a finding carries. It adds a
 * note for each nonzero count and then the fixed note on shared blocks. It then chooses the
 * confidence from the root flags, the unreadable count and cancellation.
 */
#include "TovraCore/engine/MeasureResult.hpp"

#include <string>

namespace tovra {

ByteMeasurement MeasureResult::byteMeasurement(Date measuredAt) const {
    ByteMeasurement measurement;
    const auto noteCount = [&](const char* key, std::int64_t count) {
        // Zero or negative counts add no note; 3 unreadable entries add "measure.note.unreadable"
        // with the argument "3".
        if (count >= 1) {
            measurement.notes.push_back(LocalizedText{key, {std::to_string(count)}});
        }
    };
    noteCount("measure.note.unreadable", unreadableEntries);
    noteCount("measure.note.dataless", datalessFiles);
    noteCount("measure.note.hardlinks", hardLinkedSkipped);
    measurement.notes.push_back(LocalizedText{"measure.note.apfsClones", {}});

    if (rootMissing || rootUnreadable) {
        // Leaves every byte count absent, so callers see no size at all rather than zero.
        measurement.confidence = MeasurementConfidence::unavailable;
    } else {
        measurement.logicalBytes = logicalBytes;
        measurement.allocatedBytes = allocatedBytes;
        // The allocated bytes double as the reclaimable estimate.
        measurement.estimatedReclaimableBytes = allocatedBytes;
        measurement.confidence = unreadableEntries >= 1 || cancelled ? MeasurementConfidence::partial
                                                                     : MeasurementConfidence::measured;
    }
    measurement.measuredAt = measuredAt;
    return measurement;
}

}  // namespace tovra
