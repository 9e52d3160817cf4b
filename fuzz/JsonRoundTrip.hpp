#pragma once

// The check every stored JSON document gets: whatever decodes is written back, reads back equal,
// and writes the same text again.

#include <string_view>

#include "FuzzCheck.hpp"
#include "TovraCore/model/Json.hpp"

namespace tovra::fuzz {

template <class T>
void checkJsonRoundTrip(std::string_view text) {
    const auto value = json::decodeDocument<T>(text);
    if (!value) {
        return;
    }
    const auto written = json::encodeDocument(*value);
    check(written.has_value(), "a decoded document can be written back");
    const auto reread = json::decodeDocument<T>(*written);
    check(reread.has_value(), "a written document reads back");
    check(*reread == *value, "a written document reads back equal");
    check(json::encodeDocument(*reread) == written, "writing it again gives the same text");
}

}  // namespace tovra::fuzz
