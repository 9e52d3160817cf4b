#pragma once

// Light declarations for headers that give a record its JSON form: the codec is declared beside the
// record and defined in its source file, so headers need not pull in the whole JSON library.

#include <nlohmann/json_fwd.hpp>

namespace tovra::json {

using Json = nlohmann::json;

/// Specialise with `static Json encode(const T&)` and `static T decode(const Json&)`.
/// `decode` throws `DecodeError` (Json.hpp) for anything that is not the record's form.
template <class T>
struct Codec;

}  // namespace tovra::json
