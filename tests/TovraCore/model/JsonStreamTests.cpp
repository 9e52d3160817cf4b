/*
 * Checks that decodeDocument, which reads a session's findings array element by element, accepts
 * and refuses exactly what decodeDocumentTree does, and gives equal results. It also checks that
 * encodeDocument prints the same text as encodeDocumentTree. Sessions are built with findingNumber
 * and sessionOf and then damaged with withTail and replacedOnce. expectSameAsTree then compares
 * the two decoders. findArrayLayout is tested on its own for locating the top-level array's
 * brackets and separating commas.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TovraCore/model/JsonStream.hpp"
#include "TovraCore/model/ScanSession.hpp"
#include "support/JsonTestSupport.hpp"

namespace tovra {
namespace {

using json::Json;
using test::at;

// Each finding differs by index. Its title argument holds quotes, brackets and braces, and its
// detail holds a backslash, so that any splitter that ignored strings or escapes would cut in the
// wrong place. Odd indices also set containedIn, pointing at the previous finding.
Finding findingNumber(std::size_t index) {
    Finding f;
    f.id = "node.modules:/home/al/app" + std::to_string(index) + "/node_modules";
    f.adapterID = "node";
    f.ruleID = "node.modules";
    f.ruleVersion = 3;
    f.category = FindingCategory::nodeModules;
    f.title = {"rule.node.modules.title", {"app \"" + std::to_string(index) + "\" [x], {y}"}};
    f.technicalName = "node_modules";
    f.ownerPath = "/home/al/app" + std::to_string(index);
    f.targets = {Target::forPath("/home/al/app" + std::to_string(index) + "/node_modules",
                                 FileIdentity{66306, 1000 + index, FileKind::directory})};
    f.size = ByteMeasurement{
        std::nullopt, 4096, 4096, MeasurementConfidence::measured, at("2026-12-14T09:30:00Z"), {}};
    f.dataClass = DataClass::regenerable;
    f.protection = ProtectionState::inactiveVerified;
    f.operation = OperationKind::moveToTrash;
    f.consequence = {"rule.node.modules.consequence", {}};
    f.reuse = {"rule.node.modules.reuse", {}};
    f.evidence = {{"evidence.lockfile", {"package-lock.json"}}};
    f.details = {{{"detail.packages", {}}, "12\\"}};
    if (index % 2 == 1) {
        f.containedIn = "node.modules:/home/al/app" + std::to_string(index - 1) + "/node_modules";
    }
    return f;
}

ScanSession sessionOf(std::size_t findings) {
    ScanSession session = ScanSession::begin(*Uuid::parse("0F8FAD5B-D9CB-469F-A165-70867728950E"),
                                             at("2026-12-14T09:30:00Z"), {"/home/al/Documents"}, 4);
    for (std::size_t i = 0; i < findings; ++i) {
        session.findings.push_back(findingNumber(i));
    }
    return session;
}

/// The text with its final "}" replaced by `tail` + "}".
std::string withTail(std::string text, const std::string& tail) {
    // rfind finds the closing brace of the top-level object, since the encoded documents end with
    // it.
    text.insert(text.rfind('}'), tail);
    return text;
}

std::string replacedOnce(std::string text, const std::string& from, const std::string& to,
                         std::size_t after = 0) {
    // The search starts at `after`, so damage can be aimed at a late part of the text; a missing
    // pattern is recorded as a test failure.
    const auto at = text.find(from, after);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

/// Reading element by element gives exactly what reading the whole tree gives.
void expectSameAsTree(const std::string& text, bool loads, const std::string& label) {
    // Both results are optionals, so equality covers both "both refused" and "both read to equal
    // sessions".
    const auto streamed = json::decodeDocument<ScanSession>(text);
    const auto tree = json::decodeDocumentTree<ScanSession>(text);
    EXPECT_EQ(tree.has_value(), loads) << label;
    EXPECT_EQ(streamed, tree) << label;
}

TEST(JsonStream, ReadsAndRefusesWhatTheTreeDoes) {
    const std::string pretty = *json::encodeDocument(sessionOf(3));
    const std::string compact = json::encode(sessionOf(3)).dump();
    const std::string empty = json::encode(sessionOf(0)).dump();
    struct Row {
        std::string name;
        std::string text;
        bool loads;
    };
    // Most rows rely on the compact form having no spaces, so patterns like "findings":[ match
    // exactly.
    const std::vector<Row> rows{
        {"pretty", pretty, true},
        {"compact", compact, true},
        {"no findings", empty, true},
        {"findings missing", replacedOnce(empty, R"("findings":[],)", ""), false},
        {"findings null", replacedOnce(compact, R"("findings":[)", R"("findings":null,"x":[)"), false},
        {"findings an object", replacedOnce(empty, R"("findings":[])", R"("findings":{})"), false},
        {"a finding without id", replacedOnce(compact, R"("id":"node)", R"("idx":"node)"), false},
        {"a finding of the wrong form", replacedOnce(compact, R"("ruleVersion":3)", R"("ruleVersion":3.0)"),
         false},
        {"a scalar element", replacedOnce(compact, R"("findings":[)", R"("findings":[1,)"), false},
        {"a later valid array wins", replacedOnce(compact, "{", R"({"findings":[1],)"), true},
        {"a later string wins", withTail(compact, R"(,"findings":"x")"), false},
        {"a later empty array wins", withTail(compact, R"(,"findings":[])"), true},
        {"an escaped later key wins", withTail(compact, R"(,"find\u0069ngs":[])"), true},
        {"the key nested elsewhere", withTail(compact, R"(,"extra":{"findings":[1]})"), true},
        {"a document that is an array", "[" + compact + "]", false},
        {"trailing text", compact + "x", false},
        {"cut short", compact.substr(0, compact.size() / 2), false},
        {"not JSON", "\x01\x02", false},
        {"empty", "", false},
    };
    for (const Row& row : rows) {
        expectSameAsTree(row.text, row.loads, row.name);
    }
}

// Each position is tested twice: once with the text cut before it, which must always be refused,
// and once with its character overwritten. The replacement cycles through quote, comma, closing
// and opening brackets, backslash, digit and space, the characters that change the structure.
TEST(JsonStream, EveryDamageOfASmallDocumentIsJudgedAsTheTreeJudgesIt) {
    const std::string text = json::encode(sessionOf(2)).dump();
    std::size_t refused = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const std::string label = "at " + std::to_string(at);
        expectSameAsTree(text.substr(0, at), false, label + " cut");
        // One of the characters that change the structure, in turn.
        constexpr std::string_view kReplacements = "\",]}[{\\1 ";
        std::string damaged = text;
        damaged[at] = kReplacements[at % kReplacements.size()];
        const auto tree = json::decodeDocumentTree<ScanSession>(damaged);
        EXPECT_EQ(json::decodeDocument<ScanSession>(damaged), tree) << label << " " << damaged[at];
        refused += tree ? 0 : 1;
    }
    // The sweep reaches both outcomes.
    EXPECT_GT(refused, text.size() / 2);
    EXPECT_LT(refused, text.size());
}

TEST(JsonStream, ALargeDocumentIsReadInPartsToTheSameResult) {
    // 1500 findings make the text reach kPartsFromBytes, so the split path is taken rather than
    // the whole-tree path.
    const ScanSession session = sessionOf(1500);
    const std::string text = *json::encodeDocument(session);
    ASSERT_GE(text.size(), json::detail::kPartsFromBytes);
    // Printed in parts too, to the tree's text; a text that is not UTF-8 in the last part spoils it all.
    EXPECT_EQ(text, json::encodeDocumentTree(session));
    ScanSession notUtf8 = session;
    // Finding 1490 is near the end, so the bad byte falls in a late part and must still fail the
    // whole print.
    notUtf8.findings[1490].ownerPath = "/home/al/\xff";
    EXPECT_FALSE(json::encodeDocument(notUtf8));

    const auto layout = json::findArrayLayout(text, "findings");
    ASSERT_TRUE(layout);
    // 1500 elements are separated by 1499 top-level commas. Commas inside the findings are not
    // counted.
    EXPECT_EQ(layout->commas.size(), 1499u);
    // Decoding in parts, given the layout, gives the same session as decodeDocument.
    EXPECT_EQ(json::detail::decodeInParts(text, "findings", &ScanSession::findings, *layout), session);
    EXPECT_EQ(json::decodeDocument<ScanSession>(text), session);

    // Damage near the end, in the last part.
    const std::size_t late = text.size() * 9 / 10;
    const struct {
        const char* name;
        std::string text;
        bool loads;
    } rows[] = {
        {"a finding of the wrong form",
         replacedOnce(text, R"("ruleVersion": 3)", R"("ruleVersion": "3")", late), false},
        {"a syntax error", replacedOnce(text, R"("ruleVersion": 3,)", R"("ruleVersion": 3)", late), false},
        // Each finding is read alone from between the array's commas: commas missing, doubled or left over
        // must still spoil the array.
        {"a comma missing between findings", replacedOnce(text, "},\n    {", "}\n    {", late), false},
        {"a comma doubled between findings", replacedOnce(text, "},\n    {", "},,\n    {", late), false},
        {"a comma after the last finding", replacedOnce(text, "}\n  ],", "},\n  ],", late), false},
        // Allowed only at the start of a document, which a finding read alone would otherwise be.
        {"a byte order mark before a finding", replacedOnce(text, "},\n    {", "},\xEF\xBB\xBF\n    {", late),
         false},
        {"the key again", withTail(text, R"(, "findings": [])"), true},
        {"an unknown key after the array", withTail(text, R"(, "later": [1, {"findings": 2}])"), true},
    };
    for (const auto& row : rows) {
        expectSameAsTree(row.text, row.loads, row.name);
    }
}

// The four sessions cover: no findings, one finding, a session with every optional set, and one
// with invalid UTF-8. For the invalid one, both printers must give nullopt.
TEST(JsonStream, PrintingFindingByFindingGivesTheTreesText) {
    ScanSession full = sessionOf(3);
    full.finishedAt = at("2026-12-14T09:31:00Z");
    full.disk = DiskMetrics{"/", "Home", 1000, 400, std::nullopt, at("2026-12-14T09:30:00Z"), "statvfs"};
    full.issues.push_back(ScanIssue{"files", ScanIssueKind::permissionDenied, "/x", {"issue.x", {"a"}}});
    ScanSession notUtf8 = sessionOf(2);
    notUtf8.findings[1].ownerPath = "/home/al/\xff";
    for (const ScanSession& session : {sessionOf(0), sessionOf(1), full, notUtf8}) {
        const auto printed = json::encodeDocument(session);
        EXPECT_EQ(printed, json::encodeDocumentTree(session)) << session.findings.size();
        if (printed) {
            // Every session that printed must read back equal.
            EXPECT_EQ(json::decodeDocument<ScanSession>(*printed), session);
        }
    }
    EXPECT_FALSE(json::encodeDocument(notUtf8));
}

TEST(JsonStream, ArrayLayoutLooksOnlyAtTheTopLevelKey) {
    // The first value is a string that contains the text "findings": [1,2] with escaped quotes and
    // ends in an escaped backslash, so a scanner that missed either escape would take it for the
    // key. Only the top-level key counts. Its commas inside the nested array and inside the string
    // ",]" are not element separators.
    const std::string text = R"({"a": "\"findings\": [1,2]\\", "findings": [1, [2, 3], {"x": ",]"}] })";
    const auto layout = json::findArrayLayout(text, "findings");
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->open, text.find("[1, ["));
    EXPECT_EQ(layout->close, text.rfind(']'));
    EXPECT_EQ(layout->commas, (std::vector<std::size_t>{text.find(", ["), text.find(", {")}));

    // No layout is given for an empty array, a document that is an array, a non-array value, a key
    // found only when nested, a duplicate key written plainly or escaped, or a truncated array.
    // decodeDocument still reads empty and duplicate-key documents, as the earlier rows show.
    for (const std::string other : {R"({"findings": []})", R"([{"findings": [1]}])", R"({"findings": 1})",
                                    R"({"x": {"findings": [1]}})", R"({"findings": [1], "findings": [2]})",
                                    R"({"find\u0069ngs": [1], "findings": [2]})", R"({"findings": [1)"}) {
        EXPECT_FALSE(json::findArrayLayout(other, "findings")) << other;
    }
}

}  // namespace
}  // namespace tovra
