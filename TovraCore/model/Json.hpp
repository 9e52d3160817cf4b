#pragma once

// The strict decoding layer on top of nlohmann-json that every stored document uses.
//
// Reading: required keys must be present and non-null; optional keys that are missing or null are
// absent; keys that are not fields are ignored; enumerations must match a stored text exactly;
// a value is never converted to another JSON type (a float is not an integer, a string is not a
// number); 64-bit integers are exact. Any violation throws DecodeError, which the document-level
// functions turn into "no value".
//
// Writing: absent optionals are left out (never null); documents are pretty-printed with their keys
// sorted at every level.

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/model/JsonFwd.hpp"
#include "TovraCore/model/StoredEnum.hpp"
#include "TovraCore/model/Uuid.hpp"
#include "TovraCore/platform/Date.hpp"

namespace tovra::json {

class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <class T>
[[nodiscard]] Json encode(const T& value) {
    return Codec<T>::encode(value);
}

template <class T>
[[nodiscard]] T decode(const Json& value) {
    return Codec<T>::decode(value);
}

template <>
struct Codec<bool> {
    static Json encode(bool value) { return value; }
    static bool decode(const Json& j) {
        if (!j.is_boolean()) {
            throw DecodeError("expected a boolean");
        }
        return j.get<bool>();
    }
};

template <>
struct Codec<std::int64_t> {
    static Json encode(std::int64_t value) { return value; }
    static std::int64_t decode(const Json& j) {
        if (j.is_number_unsigned()) {
            const auto value = j.get<std::uint64_t>();
            if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                throw DecodeError("integer out of range");
            }
            return static_cast<std::int64_t>(value);
        }
        if (!j.is_number_integer()) {
            throw DecodeError("expected an integer");
        }
        return j.get<std::int64_t>();
    }
};

template <>
struct Codec<std::uint64_t> {
    static Json encode(std::uint64_t value) { return value; }
    static std::uint64_t decode(const Json& j) {
        if (j.is_number_unsigned()) {
            return j.get<std::uint64_t>();
        }
        if (!j.is_number_integer() || j.get<std::int64_t>() < 0) {
            throw DecodeError("expected an unsigned integer");
        }
        return static_cast<std::uint64_t>(j.get<std::int64_t>());
    }
};

template <>
struct Codec<double> {
    static Json encode(double value) { return value; }
    static double decode(const Json& j) {
        if (!j.is_number()) {
            throw DecodeError("expected a number");
        }
        return j.get<double>();
    }
};

template <>
struct Codec<std::string> {
    static Json encode(const std::string& value) { return value; }
    static std::string decode(const Json& j) {
        if (!j.is_string()) {
            throw DecodeError("expected a string");
        }
        return j.get<std::string>();
    }
};

template <>
struct Codec<Date> {
    static Json encode(Date value) { return formatIso8601(value); }
    static Date decode(const Json& j) {
        const auto date = parseIso8601(Codec<std::string>::decode(j));
        if (!date) {
            throw DecodeError("expected an ISO 8601 date");
        }
        return *date;
    }
};

template <>
struct Codec<Uuid> {
    static Json encode(const Uuid& value) { return value.text(); }
    static Uuid decode(const Json& j) {
        const auto uuid = Uuid::parse(Codec<std::string>::decode(j));
        if (!uuid) {
            throw DecodeError("expected a UUID");
        }
        return *uuid;
    }
};

template <StoredEnum E>
struct Codec<E> {
    static Json encode(E value) { return std::string(storedText(value)); }
    static E decode(const Json& j) {
        const auto value = fromStoredText<E>(Codec<std::string>::decode(j));
        if (!value) {
            throw DecodeError("unknown enumeration text");
        }
        return *value;
    }
};

template <class T>
struct Codec<std::vector<T>> {
    static Json encode(const std::vector<T>& values) {
        Json array = Json::array();
        for (const auto& value : values) {
            array.push_back(Codec<T>::encode(value));
        }
        return array;
    }
    static std::vector<T> decode(const Json& j) {
        if (!j.is_array()) {
            throw DecodeError("expected an array");
        }
        std::vector<T> values;
        values.reserve(j.size());
        for (const auto& element : j) {
            values.push_back(Codec<T>::decode(element));
        }
        return values;
    }
};

template <class V>
struct Codec<std::map<std::string, V>> {
    static Json encode(const std::map<std::string, V>& values) {
        Json object = Json::object();
        for (const auto& [key, value] : values) {
            object[key] = Codec<V>::encode(value);
        }
        return object;
    }
    static std::map<std::string, V> decode(const Json& j) {
        if (!j.is_object()) {
            throw DecodeError("expected an object");
        }
        std::map<std::string, V> values;
        for (const auto& [key, value] : j.items()) {
            values.emplace(key, Codec<V>::decode(value));
        }
        return values;
    }
};

/// Reads the fields of one JSON object.
class ObjectReader {
public:
    explicit ObjectReader(const Json& object) : object_(object) {
        if (!object.is_object()) {
            throw DecodeError("expected an object");
        }
    }

    /// True when the key is present with a value other than null.
    [[nodiscard]] bool has(const std::string& key) const {
        const auto it = object_.find(key);
        return it != object_.end() && !it->is_null();
    }

    /// A required field: missing, null or of the wrong form throws.
    template <class T>
    [[nodiscard]] T required(const std::string& key) const {
        const auto it = object_.find(key);
        if (it == object_.end() || it->is_null()) {
            throw DecodeError("missing key " + key);
        }
        return Codec<T>::decode(*it);
    }

    /// An optional field: missing or null is absent; a present value of the wrong form throws.
    template <class T>
    [[nodiscard]] std::optional<T> optional(const std::string& key) const {
        const auto it = object_.find(key);
        if (it == object_.end() || it->is_null()) {
            return std::nullopt;
        }
        return Codec<T>::decode(*it);
    }

    /// Missing or null gives `fallback`; a present value of the wrong form throws.
    template <class T>
    [[nodiscard]] T orDefault(const std::string& key, T fallback) const {
        auto value = optional<T>(key);
        return value ? std::move(*value) : std::move(fallback);
    }

    /// Missing, null or undecodable gives `fallback`.
    template <class T>
    [[nodiscard]] T orDefaultTolerant(const std::string& key, T fallback) const {
        try {
            if (auto value = optional<T>(key)) {
                return std::move(*value);
            }
        } catch (const std::exception&) {
            // An undecodable value counts as missing for the keys that tolerate it.
        }
        return fallback;
    }

private:
    const Json& object_;
};

/// Builds one JSON object; absent optionals are left out.
class ObjectWriter {
public:
    template <class T>
    ObjectWriter& put(const std::string& key, const T& value) {
        object_[key] = Codec<T>::encode(value);
        return *this;
    }

    template <class T>
    ObjectWriter& put(const std::string& key, const std::optional<T>& value) {
        if (value) {
            object_[key] = Codec<T>::encode(*value);
        }
        return *this;
    }

    [[nodiscard]] Json release() { return std::move(object_); }

private:
    Json object_ = Json::object();
};

/// The document's value, or absent when the text is not JSON or not the record's form; read as one
/// tree.
template <class T>
[[nodiscard]] std::optional<T> decodeDocumentTree(std::string_view text) noexcept {
    try {
        const Json document = Json::parse(text.begin(), text.end());
        return Codec<T>::decode(document);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

/// The document's value, or absent when the text is not JSON or not the record's form. A record whose
/// documents grow large may read them its own way (`Codec<T>::decodeDocument`), to the same result.
template <class T>
[[nodiscard]] std::optional<T> decodeDocument(std::string_view text) noexcept {
    if constexpr (requires {
                      { Codec<T>::decodeDocument(text) } -> std::same_as<std::optional<T>>;
                  }) {
        return Codec<T>::decodeDocument(text);
    } else {
        return decodeDocumentTree<T>(text);
    }
}

/// The pretty-printed document with sorted keys, or absent when it cannot be encoded
/// (for example a text that is not valid UTF-8); printed from one tree.
template <class T>
[[nodiscard]] std::optional<std::string> encodeDocumentTree(const T& value) noexcept {
    try {
        std::string text = Codec<T>::encode(value).dump(2);
        text.push_back('\n');
        return text;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

/// The pretty-printed document with sorted keys, or absent when it cannot be encoded (for example a
/// text that is not valid UTF-8). A record whose documents grow large may print them its own way
/// (`Codec<T>::encodeDocument`), to the same text.
template <class T>
[[nodiscard]] std::optional<std::string> encodeDocument(const T& value) noexcept {
    if constexpr (requires {
                      { Codec<T>::encodeDocument(value) } -> std::same_as<std::optional<std::string>>;
                  }) {
        return Codec<T>::encodeDocument(value);
    } else {
        return encodeDocumentTree(value);
    }
}

/// Whether `encodeDocument` would succeed: every text in the value is valid UTF-8.
template <class T>
[[nodiscard]] bool canEncode(const T& value) noexcept {
    try {
        (void)Codec<T>::encode(value).dump();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace tovra::json
