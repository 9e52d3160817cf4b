/*
 * Computes the used share of a volume from one reading and maps DiskMetrics to and from JSON. On
 * decoding, volumePath, measuredAt and source are required, while the name and the three capacity
 * figures may be absent.
 */
#include "TovraCore/model/DiskMetrics.hpp"

#include "TovraCore/model/Json.hpp"

namespace tovra {

std::optional<double> DiskMetrics::usedFraction() const {
    // A total below 1 would divide by zero or give a meaningless share, so there is no answer.
    if (!totalCapacity || *totalCapacity < 1) {
        return std::nullopt;
    }
    const auto free = freeBytes();
    if (!free) {
        return std::nullopt;
    }
    // Example: a total of 1,000 with 250 free gives 750 used and a share of 0.75; 1,200 free of
    // 1,000 gives -0.2.
    std::int64_t used = 0;
    // With the total at least 1, only a large negative free figure can overflow the subtraction.
    if (__builtin_sub_overflow(*totalCapacity, *free, &used)) {
        // Only a hand-made reading gets here; floating point keeps the answer meaningful.
        return (static_cast<double>(*totalCapacity) - static_cast<double>(*free)) /
               static_cast<double>(*totalCapacity);
    }
    return static_cast<double>(used) / static_cast<double>(*totalCapacity);
}

namespace json {

Json Codec<DiskMetrics>::encode(const DiskMetrics& value) {
    return ObjectWriter{}
        .put("volumePath", value.volumePath)
        .put("volumeName", value.volumeName)
        .put("totalCapacity", value.totalCapacity)
        .put("availableCapacity", value.availableCapacity)
        .put("availableForImportantUsage", value.availableForImportantUsage)
        .put("measuredAt", value.measuredAt)
        .put("source", value.source)
        .release();
}

DiskMetrics Codec<DiskMetrics>::decode(const Json& j) {
    const ObjectReader r{j};
    return DiskMetrics{r.required<std::string>("volumePath"),
                       r.optional<std::string>("volumeName"),
                       r.optional<std::int64_t>("totalCapacity"),
                       r.optional<std::int64_t>("availableCapacity"),
                       r.optional<std::int64_t>("availableForImportantUsage"),
                       r.required<Date>("measuredAt"),
                       r.required<std::string>("source")};
}

}  // namespace json
}  // namespace tovra
