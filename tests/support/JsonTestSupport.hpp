#pragma once

// Small helpers for tests of stored JSON forms.

#include <set>
#include <string>

#include "TovraCore/model/Json.hpp"
#include "TovraCore/platform/Date.hpp"

namespace tovra::test {

/// The date of an ISO 8601 text the test knows to be valid.
inline Date at(const char* iso) {
    return *parseIso8601(iso);
}

/// The keys of a JSON object.
inline std::set<std::string> keysOf(const json::Json& object) {
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.insert(key);
    }
    return keys;
}

}  // namespace tovra::test
