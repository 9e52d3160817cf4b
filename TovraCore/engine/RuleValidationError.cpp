/*
 * Builds rule refusals and renders each one as its case name followed by its quoted values.
 */
#include "TovraCore/engine/RuleValidationError.hpp"

namespace tovra {

RuleValidationError RuleValidationError::make(Kind kind, std::string ruleID) {
    return RuleValidationError{kind, std::move(ruleID), std::nullopt};
}

RuleValidationError RuleValidationError::unsafe(std::string ruleID, std::string root) {
    return RuleValidationError{Kind::unsafeRoot, std::move(ruleID), std::move(root)};
}

// With a root, unsafe("a", "~") gives unsafeRoot("a", "~"); make carries only the id, as in
// duplicateID("a").
std::string RuleValidationError::text() const {
    std::string result(storedText(kind));
    result += "(\"" + ruleID + "\"";
    if (root) {
        result += ", \"" + *root + "\"";
    }
    result += ")";
    return result;
}

}  // namespace tovra
