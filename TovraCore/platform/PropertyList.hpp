#pragma once

// Property lists (XML or binary) read into plain values. Integers come back unsigned, as the
// reader library gives them; dates are converted from their 2001-01-01 epoch.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "TovraCore/platform/Date.hpp"

namespace tovra {

struct PlistValue;
using PlistArray = std::vector<PlistValue>;
using PlistDictionary = std::map<std::string, PlistValue>;

struct PlistData {
    std::string bytes;
    friend bool operator==(const PlistData&, const PlistData&) = default;
};

struct PlistValue {
    std::variant<bool, std::uint64_t, double, std::string, Date, PlistData, PlistArray, PlistDictionary>
        value;

    [[nodiscard]] const std::string* text() const { return std::get_if<std::string>(&value); }
    [[nodiscard]] const Date* date() const { return std::get_if<Date>(&value); }
    [[nodiscard]] const std::uint64_t* unsignedInteger() const { return std::get_if<std::uint64_t>(&value); }
    [[nodiscard]] const PlistDictionary* dictionary() const { return std::get_if<PlistDictionary>(&value); }
    [[nodiscard]] const PlistArray* array() const { return std::get_if<PlistArray>(&value); }

    friend bool operator==(const PlistValue&, const PlistValue&) = default;
};

/// Parses property-list bytes in any format; absent when they do not parse, nest absurdly deep, the
/// top level is not a dictionary, or a string or key holds a NUL character (which the library
/// cannot read without aborting the process).
[[nodiscard]] std::optional<PlistDictionary> parsePropertyList(std::string_view bytes);

/// The value under `key` when it is text, and well-formed UTF-8: other bytes could become neither a
/// stored text nor a path.
[[nodiscard]] const std::string* plistText(const PlistDictionary& dictionary, const std::string& key);

/// The value under `key` when it is a date.
[[nodiscard]] std::optional<Date> plistDate(const PlistDictionary& dictionary, const std::string& key);

}  // namespace tovra
