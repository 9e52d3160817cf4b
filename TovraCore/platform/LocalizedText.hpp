#pragma once

#include <string>
#include <vector>

namespace tovra {

/// A text to be rendered later in the user's language: a localisation key and its arguments.
struct LocalizedText {
    std::string key;
    std::vector<std::string> args;

    friend bool operator==(const LocalizedText&, const LocalizedText&) = default;
};

}  // namespace tovra
