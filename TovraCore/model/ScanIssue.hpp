#pragma once

#include <optional>
#include <string>

#include "TovraCore/model/Enumerations.hpp"
#include "TovraCore/model/JsonFwd.hpp"
#include "TovraCore/model/LocalizedText.hpp"

namespace tovra {

/// A problem met while scanning; collected beside the findings instead of raised.
struct ScanIssue {
    std::string adapterID;
    ScanIssueKind kind = ScanIssueKind::other;
    std::optional<std::string> path;
    LocalizedText message;

    friend bool operator==(const ScanIssue&, const ScanIssue&) = default;
};

namespace json {
template <>
struct Codec<ScanIssue> {
    static Json encode(const ScanIssue& value);
    static ScanIssue decode(const Json& j);
};
}  // namespace json

}  // namespace tovra
