/*
 * Builds the rule book from a rule file: loadFile reads the text, decodes it as a RuleSet through
 * the json codec below, and passes the version and rules to the constructor, which sorts each rule
 * into accepted or rejected.
 */
#include "TovraCore/engine/RuleBook.hpp"

#include "TovraCore/model/CoreResourceBundle.hpp"
#include "TovraCore/model/Json.hpp"
#include "TovraCore/platform/FS.hpp"

namespace tovra {

RuleBook::RuleBook(std::int64_t version, const std::vector<CleanupRule>& ruleList) : version(version) {
    for (const auto& rule : ruleList) {
        // Only accepted ids are checked, so a rule repeating the id of a refused rule can still be
        // accepted, while any later copy of an accepted id is refused even if it is otherwise
        // valid.
        if (rules.contains(rule.id)) {
            rejected.push_back(RuleValidationError::make(RuleValidationError::Kind::duplicateID, rule.id));
        } else if (auto error = rule.validationError()) {
            rejected.push_back(std::move(*error));
        } else {
            rules.emplace(rule.id, rule);
        }
    }
}

RuleBook RuleBook::load() {
    return loadFile(coreResourceBundle().resourcePath("rules.json"));
}

RuleBook RuleBook::loadFile(const std::string& path) {
    const auto text = FS::readDataFile(path);
    if (!text) {
        return RuleBook{};
    }
    // One malformed rule makes the whole file unusable, not merely that rule.
    const auto ruleSet = json::decodeDocument<RuleSet>(*text);
    if (!ruleSet) {
        return RuleBook{};
    }
    return RuleBook(ruleSet->version, ruleSet->rules);
}

const CleanupRule* RuleBook::rule(const std::string& id) const {
    const auto it = rules.find(id);
    return it == rules.end() ? nullptr : &it->second;
}

namespace json {

Json Codec<RuleSet>::encode(const RuleSet& value) {
    return ObjectWriter{}.put("version", value.version).put("rules", value.rules).release();
}

RuleSet Codec<RuleSet>::decode(const Json& j) {
    const ObjectReader r{j};
    // Both keys are required, so a file missing either one fails to decode and loadFile returns
    // the empty book.
    return RuleSet{r.required<std::int64_t>("version"), r.required<std::vector<CleanupRule>>("rules")};
}

}  // namespace json

}  // namespace tovra
