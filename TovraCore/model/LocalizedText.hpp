#pragma once

// Localised texts in the stored records: detail rows and the JSON forms.

#include <string>

#include "TovraCore/model/JsonFwd.hpp"
#include "TovraCore/platform/LocalizedText.hpp"

namespace tovra {

/// One labelled line of technical detail; the value was formatted when the finding was built.
struct DetailRow {
    LocalizedText label;
    std::string value;

    friend bool operator==(const DetailRow&, const DetailRow&) = default;
};

namespace json {
template <>
struct Codec<LocalizedText> {
    static Json encode(const LocalizedText& value);
    static LocalizedText decode(const Json& j);
};
template <>
struct Codec<DetailRow> {
    static Json encode(const DetailRow& value);
    static DetailRow decode(const Json& j);
};
}  // namespace json

}  // namespace tovra
