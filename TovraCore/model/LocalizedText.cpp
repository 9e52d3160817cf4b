/*
 * Converts localised texts and detail rows to and from JSON objects with one member per field;
 * decoding throws from the reader's required lookups when any field is missing.
 */
#include "TovraCore/model/LocalizedText.hpp"

#include "TovraCore/model/Json.hpp"

namespace tovra::json {

Json Codec<LocalizedText>::encode(const LocalizedText& value) {
    return ObjectWriter{}.put("key", value.key).put("args", value.args).release();
}

LocalizedText Codec<LocalizedText>::decode(const Json& j) {
    const ObjectReader r{j};
    return LocalizedText{r.required<std::string>("key"), r.required<std::vector<std::string>>("args")};
}

Json Codec<DetailRow>::encode(const DetailRow& value) {
    return ObjectWriter{}.put("label", value.label).put("value", value.value).release();
}

// The label is decoded as a nested object through the LocalizedText codec above.
DetailRow Codec<DetailRow>::decode(const Json& j) {
    const ObjectReader r{j};
    return DetailRow{r.required<LocalizedText>("label"), r.required<std::string>("value")};
}

}  // namespace tovra::json
