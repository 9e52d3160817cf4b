/*
 * Checks rule validation and the rule book: `validationError` on single rules, the text form of an
 * error, a constructor that keeps the first valid rule per id and records the others as rejected,
 * and `loadFile`. `loadFile` refuses a whole file that does not decode into a rule set, but
 * refuses only the single rules that fail validation. Cases start from `validRule` and change one
 * thing; file cases build JSON from the same rule with `ruleObject` and `ruleFile` and load it
 * through a temporary directory.
 */
#include <gtest/gtest.h>

#include "TovraCore/engine/RuleBook.hpp"
#include "TovraCore/model/Json.hpp"
#include "support/TestSupport.hpp"

namespace tovra {
namespace {

using Kind = RuleValidationError::Kind;

// A rule that passes validation, as the "valid" row shows, so each case can break it in exactly
// one place.
CleanupRule validRule(const std::string& id) {
    CleanupRule rule;
    rule.id = id;
    rule.version = 1;
    rule.adapterID = "node";
    rule.category = FindingCategory::nodeModules;
    rule.dataClass = DataClass::regenerable;
    rule.operation = OperationKind::moveToTrash;
    rule.trustedRoots = {"{selectedRoots}"};
    rule.allowedLeafNames = {"node_modules"};
    rule.titleKey = "rule." + id + ".title";
    rule.consequenceKey = "rule." + id + ".consequence";
    rule.reuseKey = "rule." + id + ".reuse";
    rule.recommendable = true;
    return rule;
}

// The rows fix both the checks and their order. A Docker operation must match its category before
// roots are examined. Moving to trash, or analyzeOnly with allowManualTrash true, needs both roots
// and leaf names, while a build cache prune needs neither. Every root is tested for safety
// whatever the operation. Only after all that must a recommendable rule be regenerable, though a
// non-recommendable one may hold userData.
TEST(RuleValidation, EachRuleOnItsOwn) {
    struct Row {
        const char* name;
        std::function<void(CleanupRule&)> change;
        std::optional<RuleValidationError> expected;
    };
    // Every expected error names "r", the id each row's rule is built with.
    const auto error = [](Kind kind) { return RuleValidationError::make(kind, "r"); };
    const auto unsafe = [](const char* root) { return RuleValidationError::unsafe("r", root); };
    const auto analyzeOnly = [](CleanupRule& r) {
        r.operation = OperationKind::analyzeOnly;
        r.trustedRoots.clear();
        r.allowedLeafNames.clear();
    };
    // Puts a safe root ahead of the given one, so any error must name the given root. Refused:
    // "/", only slashes, "~", "~/", "/~//", ".." anywhere including inside a name, and "*". A
    // plain folder with a trailing slash passes.
    const auto withRoot = [](std::string root) {
        return [root](CleanupRule& r) { r.trustedRoots = {"~/Library/Caches", root}; };
    };
    const Row rows[] = {
        {"valid", [](CleanupRule&) {}, std::nullopt},
        {"trashWithoutLeaves", [](CleanupRule& r) { r.allowedLeafNames.clear(); },
         error(Kind::emptyTrustedRoots)},
        {"trashWithoutRoots", [](CleanupRule& r) { r.trustedRoots.clear(); }, error(Kind::emptyTrustedRoots)},
        {"analyzeOnlyNeedsNoRoots", analyzeOnly, std::nullopt},
        {"analyzeOnlyManualFalse",
         [&](CleanupRule& r) {
             analyzeOnly(r);
             r.allowManualTrash = false;
         },
         std::nullopt},
        {"analyzeOnlyManualTrue",
         [&](CleanupRule& r) {
             analyzeOnly(r);
             r.allowManualTrash = true;
         },
         error(Kind::emptyTrustedRoots)},
        {"manualWithRootsButNoLeaves",
         [](CleanupRule& r) {
             r.operation = OperationKind::analyzeOnly;
             r.allowManualTrash = true;
             r.allowedLeafNames.clear();
         },
         error(Kind::emptyTrustedRoots)},
        {"imageRemoveOnBuildCache",
         [](CleanupRule& r) {
             r.operation = OperationKind::dockerImageRemove;
             r.category = FindingCategory::dockerBuildCache;
         },
         error(Kind::operationCategoryMismatch)},
        {"pruneOnImage",
         [](CleanupRule& r) {
             r.operation = OperationKind::dockerBuildCachePrune;
             r.category = FindingCategory::dockerImage;
         },
         error(Kind::operationCategoryMismatch)},
        {"pruneOnBuildCacheWithoutRoots",
         [](CleanupRule& r) {
             r.operation = OperationKind::dockerBuildCachePrune;
             r.category = FindingCategory::dockerBuildCache;
             r.trustedRoots.clear();
             r.allowedLeafNames.clear();
         },
         std::nullopt},
        {"slash", withRoot("/"), unsafe("/")},
        {"onlySlashes", withRoot("///"), unsafe("///")},
        {"tilde", withRoot("~"), unsafe("~")},
        {"tildeSlash", withRoot("~/"), unsafe("~/")},
        {"tildeInSlashes", withRoot("/~//"), unsafe("/~//")},
        {"dotDot", withRoot("~/Library/../.ssh"), unsafe("~/Library/../.ssh")},
        {"dotDotInName", withRoot("/data/a..b"), unsafe("/data/a..b")},
        {"asterisk", withRoot("~/Library/*"), unsafe("~/Library/*")},
        {"plainFoldersPass", withRoot("/data/cache/"), std::nullopt},
        {"firstUnsafeRootNamed",
         [](CleanupRule& r) {
             // The first unsafe root in list order is the one reported.
             r.trustedRoots = {"{selectedRoots}", "~", "/"};
         },
         unsafe("~")},
        {"dockerRootsTestedToo",
         [](CleanupRule& r) {
             r.operation = OperationKind::dockerImageRemove;
             r.category = FindingCategory::dockerImage;
             r.trustedRoots = {"/"};
         },
         unsafe("/")},
        {"analyzeOnlyRootsTestedToo",
         [&](CleanupRule& r) {
             analyzeOnly(r);
             r.trustedRoots = {"~/a/../b"};
         },
         unsafe("~/a/../b")},
        {"recommendableRedownload", [](CleanupRule& r) { r.dataClass = DataClass::redownloadRequired; },
         error(Kind::recommendableNotRegenerable)},
        {"unsafeRootComesFirst",
         [](CleanupRule& r) {
             r.dataClass = DataClass::redownloadRequired;
             r.trustedRoots = {"~"};
         },
         unsafe("~")},
        {"mismatchComesBeforeRoots",
         [](CleanupRule& r) {
             r.operation = OperationKind::dockerImageRemove;
             r.trustedRoots = {"~"};
         },
         error(Kind::operationCategoryMismatch)},
        {"notRecommendableUserData",
         [](CleanupRule& r) {
             r.dataClass = DataClass::userData;
             r.recommendable = false;
         },
         std::nullopt},
    };
    for (const auto& row : rows) {
        // Each row starts from a fresh valid rule, so no change carries over to the next row.
        CleanupRule rule = validRule("r");
        row.change(rule);
        EXPECT_EQ(rule.validationError(), row.expected) << row.name;
    }
}

// The text is the kind name followed by the quoted id; for an unsafe root, the quoted root follows
// the id.
TEST(RuleValidation, ErrorText) {
    EXPECT_EQ(RuleValidationError::make(Kind::duplicateID, "xcode.derivedData").text(),
              "duplicateID(\"xcode.derivedData\")");
    EXPECT_EQ(RuleValidationError::unsafe("xcode.derivedData", "~").text(),
              "unsafeRoot(\"xcode.derivedData\", \"~\")");
    EXPECT_EQ(RuleValidationError::make(Kind::recommendableNotRegenerable, "a").text(),
              "recommendableNotRegenerable(\"a\")");
}

// The invalid first x is rejected for its own fault and leaves the id free, so secondX is kept.
// Every later x or y is then a duplicate; invalidDuplicateX is reported as a duplicate rather than
// an unsafe root, because a taken id is checked first. Rejections are listed in input order.
TEST(RuleBook, AcceptsFirstValidRulePerId) {
    CleanupRule invalidX = validRule("x");
    invalidX.allowedLeafNames.clear();
    CleanupRule secondX = validRule("x");
    secondX.version = 2;
    CleanupRule invalidDuplicateX = validRule("x");
    invalidDuplicateX.trustedRoots = {"/"};
    CleanupRule y = validRule("y");

    const RuleBook book(7, {invalidX, secondX, y, validRule("x"), invalidDuplicateX, validRule("y")});
    EXPECT_EQ(book.version, 7);
    ASSERT_EQ(book.rules.size(), 2u);
    EXPECT_EQ(book.rules.at("x"), secondX);  // the refused first rule left the id free
    EXPECT_EQ(book.rules.at("y"), y);
    EXPECT_EQ(book.rejected, (std::vector<RuleValidationError>{
                                 RuleValidationError::make(Kind::emptyTrustedRoots, "x"),
                                 RuleValidationError::make(Kind::duplicateID, "x"),
                                 RuleValidationError::make(Kind::duplicateID, "x"),
                                 RuleValidationError::make(Kind::duplicateID, "y"),
                             }));

    ASSERT_NE(book.rule("x"), nullptr);
    EXPECT_EQ(book.rule("x")->version, 2);
    EXPECT_EQ(book.rule("X"), nullptr);  // exact, case-sensitive
    // A default book has no rules, so every lookup misses.
    EXPECT_EQ(RuleBook{}.rule("x"), nullptr);
}

/// A rule as the file writes it, with `field` replaced (or removed when `value` is absent).
json::Json ruleObject(const std::string& field = {}, std::optional<json::Json> value = std::nullopt) {
    // Starts from the encoded valid rule and adds one guard, because a rule without guards makes
    // the whole file unusable (the missingGuards row).
    json::Json rule = json::encode(validRule("node.modules"));
    rule["guards"] = json::Json::array(
        {{{"match", "executableName"}, {"value", "node"}, {"scope", "project"}, {"effect", "inUse"}}});
    // An empty field name leaves the rule unchanged.
    if (!field.empty()) {
        if (value) {
            rule[field] = *value;
        } else {
            rule.erase(field);
        }
    }
    return rule;
}

// Wraps the rules in a file object; the version defaults to 3 but may be any JSON value, so the
// bad-version rows can be written.
std::string ruleFile(const json::Json& rules, const json::Json& version = 3) {
    return json::Json{{"version", version}, {"rules", rules}}.dump();
}

// Writes the text to rules.json in a fresh temporary directory and loads it from there.
RuleBook loadText(const std::string& text) {
    test::TempDir dir;
    test::writeFile(dir / "rules.json", text);
    return RuleBook::loadFile(dir / "rules.json");
}

// Unknown fields such as "comment" and the guard's "extra" are ignored; a null in an optional
// field reads as absent, just like a field that is left out.
TEST(RuleBook, ReadsTheFileForm) {
    const std::string text = R"({
      "version": 4, "comment": "ignored",
      "rules": [{
        "id": "node.modules", "version": 2, "adapterID": "node", "category": "nodeModules",
        "dataClass": "regenerable", "operation": "moveToTrash",
        "trustedRoots": ["{selectedRoots}"], "allowedLeafNames": ["node_modules"],
        "maxDepthBelowRoot": null,
        "guards": [{"match": "executablePathContains", "value": "/node", "scope": "global",
                    "effect": "uncertain", "argumentContains": null, "extra": 1},
                   {"match": "bundleID", "value": "com.example", "scope": "project", "effect": "inUse",
                    "argumentContains": "serve"}],
        "titleKey": "t", "consequenceKey": "c", "reuseKey": "r", "recommendable": true
      }]
    })";
    const RuleBook book = loadText(text);
    EXPECT_EQ(book.version, 4);
    EXPECT_TRUE(book.rejected.empty());
    ASSERT_NE(book.rule("node.modules"), nullptr);
    const CleanupRule& rule = *book.rule("node.modules");
    EXPECT_EQ(rule.version, 2);
    EXPECT_EQ(rule.maxDepthBelowRoot, std::nullopt);
    EXPECT_EQ(rule.allowManualTrash, std::nullopt);
    EXPECT_EQ(rule.guards, (std::vector<ProcessGuard>{
                               {ProcessGuard::Match::executablePathContains, "/node",
                                ProcessGuard::Scope::global, ProcessGuard::Effect::uncertain, std::nullopt},
                               {ProcessGuard::Match::bundleID, "com.example", ProcessGuard::Scope::project,
                                ProcessGuard::Effect::inUse, "serve"},
                           }));

    // Written back, a value that is not given is left out rather than written as null.
    const json::Json written = json::encode(RuleSet{book.version, {rule}});
    EXPECT_FALSE(written["rules"][0].contains("maxDepthBelowRoot"));
    EXPECT_FALSE(written["rules"][0].contains("allowManualTrash"));
    EXPECT_FALSE(written["rules"][0]["guards"][0].contains("argumentContains"));
    EXPECT_EQ(json::decode<RuleSet>(written), (RuleSet{4, {rule}}));

    // An empty rules array is a usable file: the version comes from the file and nothing is
    // rejected.
    const RuleBook empty = loadText(ruleFile(json::Json::array()));
    EXPECT_EQ(empty.version, 3);
    EXPECT_TRUE(empty.rules.empty());
    EXPECT_TRUE(empty.rejected.empty());

    // A valid file may still refuse single rules; the others stay.
    json::Json unsafe = ruleObject("trustedRoots", json::Json::array({"~"}));
    unsafe["id"] = "node.unsafe";
    const RuleBook mixed = loadText(ruleFile(json::Json::array({ruleObject(), unsafe, ruleObject()})));
    EXPECT_EQ(mixed.rules.size(), 1u);
    EXPECT_EQ(mixed.rejected, (std::vector<RuleValidationError>{
                                  RuleValidationError::unsafe("node.unsafe", "~"),
                                  RuleValidationError::make(Kind::duplicateID, "node.modules")}));
}

// Each row spoils the file's structure, and every such file loads as the default empty book, even
// when its other rules are fine (the unknownCategory row puts a valid rule first). The version
// must be a JSON integer, and enum texts must match exactly, including case. Required fields may
// be neither missing nor null, and each field must have its expected type.
TEST(RuleBook, AnUnusableFileGivesTheEmptyBook) {
    json::Json badGuard = ruleObject();
    badGuard["guards"][0]["effect"] = "blocked";
    json::Json guardWithoutScope = ruleObject();
    guardWithoutScope["guards"][0].erase("scope");

    const std::pair<const char*, std::string> rows[] = {
        {"notJson", "{\"version\": 1, \"rules\": ["},
        {"empty", ""},
        {"array", "[]"},
        {"noRules", R"({"version": 1})"},
        {"noVersion", R"({"rules": []})"},
        {"nullVersion", R"({"version": null, "rules": []})"},
        {"versionText", ruleFile(json::Json::array(), "1")},
        {"versionFraction", ruleFile(json::Json::array(), 1.5)},
        {"rulesObject", ruleFile(json::Json::object())},
        {"unknownCategory",
         ruleFile(json::Json::array({ruleObject(), ruleObject("category", "nodeModule")}))},
        {"unknownDataClass", ruleFile(json::Json::array({ruleObject("dataClass", "Regenerable")}))},
        {"unknownOperation", ruleFile(json::Json::array({ruleObject("operation", "delete")}))},
        {"unknownGuardEffect", ruleFile(json::Json::array({badGuard}))},
        {"guardWithoutScope", ruleFile(json::Json::array({guardWithoutScope}))},
        {"missingTitle", ruleFile(json::Json::array({ruleObject("titleKey")}))},
        {"missingGuards", ruleFile(json::Json::array({ruleObject("guards")}))},
        {"nullRequired", ruleFile(json::Json::array({ruleObject("reuseKey", nullptr)}))},
        {"recommendableText", ruleFile(json::Json::array({ruleObject("recommendable", "yes")}))},
        {"depthFraction", ruleFile(json::Json::array({ruleObject("maxDepthBelowRoot", 1.5)}))},
        {"manualTrashNumber", ruleFile(json::Json::array({ruleObject("allowManualTrash", 1)}))},
        {"rootNumber", ruleFile(json::Json::array({ruleObject("trustedRoots", json::Json::array({1}))}))},
        {"leavesText", ruleFile(json::Json::array({ruleObject("allowedLeafNames", "*")}))},
    };
    for (const auto& [name, text] : rows) {
        EXPECT_EQ(loadText(text), RuleBook{}) << name;
    }
    // A missing file, or a directory where the file should be, also gives the empty book rather
    // than an error.
    EXPECT_EQ(RuleBook::loadFile("/nonexistent/rules.json"), RuleBook{});

    test::TempDir dir;
    test::makeDirs(dir / "rules.json");
    EXPECT_EQ(RuleBook::loadFile(dir / "rules.json"), RuleBook{});
}

}  // namespace
}  // namespace tovra
