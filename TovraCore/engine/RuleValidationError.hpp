#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "TovraCore/model/StoredEnum.hpp"

namespace tovra {

/// Why a rule of the rule file was refused. Every case names the refused rule; `unsafeRoot` also
/// carries the offending trusted root as written in the file.
struct RuleValidationError {
    enum class Kind {
        /// An operation that acts on paths lacks trusted roots or leaf names.
        emptyTrustedRoots,
        /// A Docker operation on a rule of another category.
        operationCategoryMismatch,
        /// The id was already taken by an accepted rule earlier in the file.
        duplicateID,
        /// A trusted root is too broad ("/", "~") or not a plain folder (".." or "*").
        unsafeRoot,
        /// A recommendable rule whose data class is not regenerable.
        recommendableNotRegenerable,
    };

    Kind kind = Kind::emptyTrustedRoots;
    std::string ruleID;
    /// Present for `unsafeRoot` only.
    std::optional<std::string> root;

    [[nodiscard]] static RuleValidationError make(Kind kind, std::string ruleID);
    [[nodiscard]] static RuleValidationError unsafe(std::string ruleID, std::string root);

    /// The case name and its values, each in double quotes: unsafeRoot("xcode.derivedData", "~").
    /// This is the argument of the scan's "issue.ruleRejected" issue.
    [[nodiscard]] std::string text() const;

    friend bool operator==(const RuleValidationError&, const RuleValidationError&) = default;
};

template <>
struct EnumTexts<RuleValidationError::Kind> {
    static constexpr std::array<std::string_view, 5> texts{"emptyTrustedRoots", "operationCategoryMismatch",
                                                           "duplicateID", "unsafeRoot",
                                                           "recommendableNotRegenerable"};
};

}  // namespace tovra
