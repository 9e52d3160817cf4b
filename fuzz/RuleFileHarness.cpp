// The rule file ("rules.json"). It round-trips like every stored document, and the rule book built
// from it accounts for every rule: accepted ones pass validation, the others are listed as refused.

#include "JsonRoundTrip.hpp"
#include "TovraCore/engine/RuleBook.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovra;
    using fuzz::check;
    const auto text = fuzz::textOf(data, size);
    fuzz::checkJsonRoundTrip<RuleSet>(text);
    const auto ruleSet = json::decodeDocument<RuleSet>(text);
    if (!ruleSet) {
        return 0;
    }
    const RuleBook book(ruleSet->version, ruleSet->rules);
    check(book.rules.size() + book.rejected.size() == ruleSet->rules.size(),
          "every rule is accepted or refused");
    for (const auto& [id, rule] : book.rules) {
        check(rule.id == id && !rule.validationError(), "accepted rules pass validation");
    }
    return 0;
}
