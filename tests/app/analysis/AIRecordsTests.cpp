/*
 * Checks the records around an analysis: decoding and encoding AIAnalysis in the service's JSON
 * form, saving and loading stored analyses through AIResultsStore, and the texts and equality of
 * AIError. The store tests write into a fresh TempDir per test through the AIResultsFile fixture.
 * The error test switches the app language and sets it back to English at the end.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "TovraCore/model/Json.hpp"
#include "app/analysis/AIAnalysis.hpp"
#include "app/analysis/AIError.hpp"
#include "app/analysis/support/FakeAnalysisService.hpp"
#include "app/model/L10n.hpp"
#include "support/JsonTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace tovra::app {
namespace {

using json::Json;

// Encodes the shared sample analysis, so each row starts from a complete service object it can
// change.
Json analysisObject() {
    return json::encode(test::sampleAnalysis());
}

TEST(AIAnalysisRecord, DecodesTheServiceForm) {
    struct Row {
        const char* name;
        std::function<void(Json&)> change;
        /// Absent: the object does not decode.
        std::optional<std::optional<std::string>> note;
    };
    // An absent outer note means the object is rejected. A null or missing technicalNote decodes
    // as no note, and unknown members are ignored. A missing saferAlternative, a null confidence
    // or a number where text belongs rejects the whole object.
    const Row rows[] = {
        {"complete", [](Json&) {}, std::optional<std::string>("Created by the bundler's cache.")},
        {"null note", [](Json& j) { j["technicalNote"] = nullptr; }, std::optional<std::string>()},
        {"missing note", [](Json& j) { j.erase("technicalNote"); }, std::optional<std::string>()},
        {"extra member",
         [](Json& j) {
             j["model"] = {{"name", "x"}};
         },
         std::optional<std::string>("Created by the bundler's cache.")},
        {"missing saferAlternative", [](Json& j) { j.erase("saferAlternative"); }, std::nullopt},
        {"null confidence", [](Json& j) { j["confidence"] = nullptr; }, std::nullopt},
        {"number for summary", [](Json& j) { j["summary"] = 3; }, std::nullopt},
        {"number for note", [](Json& j) { j["technicalNote"] = 3; }, std::nullopt},
    };
    for (const auto& row : rows) {
        Json object = analysisObject();
        row.change(object);
        const auto decoded = json::decodeDocument<AIAnalysis>(object.dump());
        ASSERT_EQ(decoded.has_value(), row.note.has_value()) << row.name;
        if (decoded) {
            EXPECT_EQ(decoded->technicalNote, *row.note) << row.name;
            EXPECT_EQ(decoded->summary, test::sampleAnalysis().summary) << row.name;
        }
    }
}

TEST(AIAnalysisRecord, AnAbsentNoteIsNotWritten) {
    AIAnalysis analysis = test::sampleAnalysis();
    analysis.technicalNote.reset();
    const Json encoded = json::encode(analysis);
    EXPECT_FALSE(encoded.contains("technicalNote"));
    // Without the note the object has ten keys, and it decodes back equal.
    EXPECT_EQ(test::keysOf(encoded).size(), 10u);
    EXPECT_EQ(json::decode<AIAnalysis>(encoded), analysis);
}

class AIResultsFile : public ::testing::Test {
protected:
    test::TempDir dir_;
    // Each test gets its own temporary folder, and the store file sits in it under
    // kAIResultsFileName.
    std::string path_ = dir_ / kAIResultsFileName;
};

TEST_F(AIResultsFile, KeepsWholeSecondsSoAFractionalDateReadsBackDifferent) {
    // createdAt carries 640 milliseconds; the file keeps whole seconds, so it reads back without
    // them.
    const StoredAnalysis stored{test::sampleAnalysis(), "tr",
                                test::at("2026-12-14T09:30:00Z") + std::chrono::milliseconds(640),
                                test::at("2026-12-13T18:00:00Z")};
    AIResultsStore store(path_);
    ASSERT_TRUE(store.save({{"node:/home/al/app", stored}}));

    const auto text = test::readFile(path_);
    EXPECT_NE(text.find("\"createdAt\": \"2026-12-14T09:30:00Z\""), std::string::npos) << text;
    const auto loaded = AIResultsStore(path_).load();
    ASSERT_TRUE(loaded);
    const StoredAnalysis& back = loaded->at("node:/home/al/app");
    EXPECT_EQ(back.createdAt, test::at("2026-12-14T09:30:00Z"));
    // The records differ only by the dropped fraction; measuredAt was whole seconds and survives
    // unchanged.
    EXPECT_NE(back, stored);
    EXPECT_EQ(back.measuredAt, stored.measuredAt);
    EXPECT_EQ(back.language, "tr");
}

TEST_F(AIResultsFile, OneBadEntrySpoilsTheWholeFile) {
    Json good = json::encode(StoredAnalysis{test::sampleAnalysis(), "en", test::at("2026-12-14T09:30:00Z"),
                                            test::at("2026-12-13T18:00:00Z")});
    Json bad = good;
    // One entry without measuredAt makes loadResult report the whole file unreadable with no
    // value, rather than dropping only entry b.
    bad.erase("measuredAt");
    test::writeFile(path_, Json{{"a", good}, {"b", bad}}.dump(2));
    const auto loaded = AIResultsStore(path_).loadResult();
    EXPECT_EQ(loaded.status, StoreLoadStatus::unreadable);
    EXPECT_FALSE(loaded.value);

    test::writeFile(path_, Json{{"a", good}}.dump(2));
    EXPECT_EQ(AIResultsStore(path_).load()->size(), 1u);
}

TEST(AIErrorText, IsTheLookedUpTextWithTheMessageAsItCame) {
    L10n::apply(AppLanguage::en);
    // The message is appended as it came: the markup and the percent sign are neither escaped nor
    // read as format.
    EXPECT_EQ(AIError::server(QStringLiteral("quota <b>used</b> 100%")).description(),
              QStringLiteral("The analysis service could not explain this item: quota <b>used</b> 100%"));
    EXPECT_EQ(AIError::network(QStringLiteral("Connection refused")).description(),
              QStringLiteral("The analysis service could not be reached: Connection refused"));
    EXPECT_EQ(AIError::notConfigured().description(),
              QStringLiteral("This build of Tovra has no analysis service."));
    EXPECT_EQ(AIError::timedOut().description(),
              QStringLiteral("The analysis service did not answer in time. Try again later."));

    L10n::apply(AppLanguage::tr);
    // In Turkish, a message of %@ stays as literal text and is not substituted.
    EXPECT_EQ(AIError::server(QStringLiteral("%@")).description(),
              QStringLiteral("Analiz hizmeti bu öğeyi açıklayamadı: %@"));
    EXPECT_EQ(AIError::network(QStringLiteral("x")).description(),
              QStringLiteral("Analiz hizmetine ulaşılamadı: x"));
    EXPECT_EQ(AIError::notConfigured().description(),
              QStringLiteral("Tovra'nın bu sürümünde analiz hizmeti yok."));
    EXPECT_EQ(AIError::timedOut().description(),
              QStringLiteral("Analiz hizmeti zamanında yanıt vermedi. Daha sonra yeniden deneyin."));
    // English is set back so later tests read English texts.
    L10n::apply(AppLanguage::en);

    // invalidResponse is a server error with the message "invalid response"; errors compare equal
    // only when both kind and message match.
    EXPECT_EQ(AIError::invalidResponse(), AIError::server(QStringLiteral("invalid response")));
    EXPECT_EQ(AIError::server(QStringLiteral("a")), AIError::server(QStringLiteral("a")));
    EXPECT_NE(AIError::server(QStringLiteral("a")), AIError::network(QStringLiteral("a")));
    EXPECT_NE(AIError::server(QStringLiteral("a")), AIError::server(QStringLiteral("b")));
}

}  // namespace
}  // namespace tovra::app
