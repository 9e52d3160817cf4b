#pragma once

#include <string>
#include <vector>

#include "TovraCore/model/JsonFwd.hpp"

namespace tovra {

/// A text to be rendered later in the user's language: a localisation key and its arguments.
struct LocalizedText {
    std::string key;
    std::vector<std::string> args;

    friend bool operator==(const LocalizedText&, const LocalizedText&) = default;
};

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
