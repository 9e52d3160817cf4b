#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TovraCore/model/ByteMeasurement.hpp"
#include "TovraCore/model/Enumerations.hpp"
#include "TovraCore/model/JsonFwd.hpp"
#include "TovraCore/model/LocalizedText.hpp"
#include "TovraCore/model/Target.hpp"
#include "TovraCore/platform/Date.hpp"

namespace tovra {

/// One cleanup candidate of a scan. Identified by `id` (unique within a session after the merge).
struct Finding {
    std::string id;
    /// The rule's adapter id for path findings; the producing adapter's id for Docker and system findings.
    std::string adapterID;
    std::string ruleID;
    std::int64_t ruleVersion = 0;
    FindingCategory category = FindingCategory::largeFile;
    LocalizedText title;
    std::string technicalName;
    std::optional<std::string> owner;
    std::optional<std::string> ownerPath;
    /// The first target is the primary one.
    std::vector<Target> targets;
    ByteMeasurement size;
    DataClass dataClass = DataClass::unknown;
    ProtectionState protection = ProtectionState::usageUncertain;
    std::optional<LocalizedText> protectionReason;
    OperationKind operation = OperationKind::analyzeOnly;
    LocalizedText consequence;
    LocalizedText reuse;
    std::vector<LocalizedText> evidence;
    std::vector<LocalizedText> uncertainty;
    std::vector<DetailRow> details;
    std::optional<Date> lastModified;
    /// Id of the finding of the same session that contains this one.
    std::optional<std::string> containedIn;
    /// The user may trash it through a manual override although it is not cleanable.
    bool manualTrashAllowed = false;

    /// Not analysis-only, inactive and verified, and of a known data class.
    [[nodiscard]] bool isCleanable() const {
        return operation != OperationKind::analyzeOnly && protection == ProtectionState::inactiveVerified &&
               dataClass != DataClass::unknown;
    }

    /// The path of the first target; absent without targets or when the first target has no path.
    [[nodiscard]] std::optional<std::string> primaryPath() const {
        return targets.empty() ? std::nullopt : targets.front().path;
    }

    friend bool operator==(const Finding&, const Finding&) = default;
};

namespace json {
template <>
struct Codec<Finding> {
    static Json encode(const Finding& value);
    /// Missing evidence, uncertainty and details read as empty lists, a missing manualTrashAllowed as false.
    static Finding decode(const Json& j);
};
}  // namespace json

}  // namespace tovra
