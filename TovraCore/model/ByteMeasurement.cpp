/*
 * Builds the empty measurement used when a size could not be taken, and maps ByteMeasurement to
 * and from JSON. On decoding, the three byte counts may be absent, while confidence, measurement
 * time and notes are read as required keys.
 */
#include "TovraCore/model/ByteMeasurement.hpp"

#include "TovraCore/model/Json.hpp"

namespace tovra {

ByteMeasurement ByteMeasurement::unavailable(std::optional<std::string> noteKey,
                                             std::vector<std::string> noteArgs) {
    ByteMeasurement measurement;
    measurement.confidence = MeasurementConfidence::unavailable;
    // The time stamp is taken at the call, so two results built at different moments do not
    // compare equal under the defaulted operator==.
    measurement.measuredAt = std::chrono::system_clock::now();
    // Without a key, noteArgs is ignored and notes stays empty.
    if (noteKey) {
        measurement.notes.push_back(LocalizedText{std::move(*noteKey), std::move(noteArgs)});
    }
    return measurement;
}

namespace json {

Json Codec<ByteMeasurement>::encode(const ByteMeasurement& value) {
    return ObjectWriter{}
        .put("logicalBytes", value.logicalBytes)
        .put("allocatedBytes", value.allocatedBytes)
        .put("estimatedReclaimableBytes", value.estimatedReclaimableBytes)
        .put("confidence", value.confidence)
        .put("measuredAt", value.measuredAt)
        .put("notes", value.notes)
        .release();
}

ByteMeasurement Codec<ByteMeasurement>::decode(const Json& j) {
    const ObjectReader r{j};
    return ByteMeasurement{r.optional<std::int64_t>("logicalBytes"),
                           r.optional<std::int64_t>("allocatedBytes"),
                           r.optional<std::int64_t>("estimatedReclaimableBytes"),
                           r.required<MeasurementConfidence>("confidence"),
                           r.required<Date>("measuredAt"),
                           r.required<std::vector<LocalizedText>>("notes")};
}

}  // namespace json
}  // namespace tovra
