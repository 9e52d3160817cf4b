#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/engine/RuleValidationError.hpp"
#include "TovraCore/model/Enumerations.hpp"
#include "TovraCore/model/JsonFwd.hpp"
#include "TovraCore/model/StoredEnum.hpp"

namespace tovra {

/// A running-process condition of a rule: a match makes the rule's findings in use or uncertain.
struct ProcessGuard {
    /// Which property of a process is compared with `value`; a process lacking it never matches.
    enum class Match { bundleID, executableName, executablePathContains };
    /// Whether any matching process counts, or only one tied to the finding's project folder.
    enum class Scope { global, project };
    enum class Effect { inUse, uncertain };

    Match match = Match::executableName;
    std::string value;
    Scope scope = Scope::global;
    Effect effect = Effect::inUse;
    /// When set, a process with known arguments matches only if one argument contains this text.
    std::optional<std::string> argumentContains;

    friend bool operator==(const ProcessGuard&, const ProcessGuard&) = default;
};

template <>
struct EnumTexts<ProcessGuard::Match> {
    static constexpr std::array<std::string_view, 3> texts{"bundleID", "executableName",
                                                           "executablePathContains"};
};
template <>
struct EnumTexts<ProcessGuard::Scope> {
    static constexpr std::array<std::string_view, 2> texts{"global", "project"};
};
template <>
struct EnumTexts<ProcessGuard::Effect> {
    static constexpr std::array<std::string_view, 2> texts{"inUse", "uncertain"};
};

/// One rule of the rule file: what a finding is, how it is cleaned and where that is allowed.
struct CleanupRule {
    std::string id;
    std::int64_t version = 0;
    std::string adapterID;
    FindingCategory category = FindingCategory::largeFile;
    /// The least data class of its findings; an adapter may only raise it.
    DataClass dataClass = DataClass::unknown;
    OperationKind operation = OperationKind::analyzeOnly;
    /// Absolute folders, "~/..." folders, or "{selectedRoots}".
    std::vector<std::string> trustedRoots;
    /// Exact names, "*", or "*" + suffix.
    std::vector<std::string> allowedLeafNames;
    /// Path components a target may lie below its trusted root; absent means no limit.
    std::optional<std::int64_t> maxDepthBelowRoot;
    std::vector<ProcessGuard> guards;
    std::string titleKey;
    std::string consequenceKey;
    std::string reuseKey;
    bool recommendable = false;
    /// Absent counts as false.
    std::optional<bool> allowManualTrash;

    [[nodiscard]] bool allowsManualTrash() const { return allowManualTrash.value_or(false); }

    /// Why this rule is refused on its own (every test but the duplicate-id test, which needs the
    /// whole file); absent when it is valid. The first failing test decides.
    [[nodiscard]] std::optional<RuleValidationError> validationError() const;

    friend bool operator==(const CleanupRule&, const CleanupRule&) = default;
};

namespace json {
template <>
struct Codec<ProcessGuard> {
    static Json encode(const ProcessGuard& value);
    static ProcessGuard decode(const Json& j);
};
template <>
struct Codec<CleanupRule> {
    static Json encode(const CleanupRule& value);
    static CleanupRule decode(const Json& j);
};
}  // namespace json

}  // namespace tovra
