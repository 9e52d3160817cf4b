#pragma once

// The cleanup rules shipped as "rules.json" in the core resource bundle, validated once at start-up.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "TovraCore/engine/CleanupRule.hpp"
#include "TovraCore/engine/RuleValidationError.hpp"
#include "TovraCore/model/JsonFwd.hpp"

namespace tovra {

/// The top level of the rule file: the rule set's version and its rules in file order.
struct RuleSet {
    std::int64_t version = 0;
    std::vector<CleanupRule> rules;

    friend bool operator==(const RuleSet&, const RuleSet&) = default;
};

/// The accepted rules by id, the rule set's version and every refused rule with its reason.
/// An immutable value once built; the default value is the empty book of version 0.
struct RuleBook {
    std::int64_t version = 0;
    std::map<std::string, CleanupRule> rules;
    /// One entry per refused rule, in file order.
    std::vector<RuleValidationError> rejected;

    RuleBook() = default;

    /// Validates `ruleList` in order: a rule whose id an accepted rule already holds is refused as
    /// `duplicateID` (an id whose earlier rule was refused is free again); every other rule is
    /// accepted unless its own `validationError` refuses it.
    RuleBook(std::int64_t version, const std::vector<CleanupRule>& ruleList);

    /// The rule file of the core resource bundle. Never fails: a missing, unreadable or undecodable
    /// file gives the empty book of version 0 with nothing rejected.
    [[nodiscard]] static RuleBook load();

    /// The same for a rule file at `path`.
    [[nodiscard]] static RuleBook loadFile(const std::string& path);

    /// The accepted rule with exactly this id (case-sensitive), or null. The pointer lives as long
    /// as this book.
    [[nodiscard]] const CleanupRule* rule(const std::string& id) const;

    friend bool operator==(const RuleBook&, const RuleBook&) = default;
};

namespace json {
template <>
struct Codec<RuleSet> {
    static Json encode(const RuleSet& value);
    static RuleSet decode(const Json& j);
};
}  // namespace json

}  // namespace tovra
