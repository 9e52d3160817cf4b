#pragma once

// Property lists written by the library, the way the tools write them. Needs no test framework, so
// that the property-list fuzz harness writes back what it read with the same code.

#include <string>

#include "TovraCore/platform/PropertyList.hpp"

namespace tovra::test {

enum class PlistFormat { xml, binary };

/// The dictionary as property-list bytes; dates count from 2001-01-01 as in the real files. Throws
/// std::runtime_error when the library writes nothing.
[[nodiscard]] std::string propertyListBytes(const PlistDictionary& dictionary, PlistFormat format);

}  // namespace tovra::test
