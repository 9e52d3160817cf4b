/*
 * JSON codecs for one analysis and for one stored analysis. Encoding writes every member under its
 * own name, unchanged. Decoding requires the ten texts and cuts each with `boundedText`: the
 * summary, the recommendation's detail and the technical note to 4000 characters, the others to
 * 1000. The stored analysis reads its nested analysis through that codec, so texts read back from
 * the results file are cut the same way as texts from an answer.
 */
#include "app/analysis/AIAnalysis.hpp"

#include "TovraCore/model/Json.hpp"
#include "TovraCore/platform/TextHelpers.hpp"

namespace tovra::json {
namespace {

// Reads the required member `key` and cuts it in one step, so each short member in `decode` is one
// line.
std::string shortText(const ObjectReader& reader, const char* key) {
    return boundedText(reader.required<std::string>(key), app::AIAnalysis::kMaxTextCharacters);
}

// Takes a text rather than a key because the technical note is optional and is cut only when it is
// present.
std::string longText(const std::string& text) {
    return boundedText(text, app::AIAnalysis::kMaxLongTextCharacters);
}

}  // namespace

// No cutting here: a decoded analysis already holds cut texts, so writing it and reading it back
// gives equal texts.
Json Codec<app::AIAnalysis>::encode(const app::AIAnalysis& value) {
    return ObjectWriter()
        .put("summary", value.summary)
        .put("purpose", value.purpose)
        .put("neededAssessment", value.neededAssessment)
        .put("dataLossRisk", value.dataLossRisk)
        .put("ifDeleted", value.ifDeleted)
        .put("howToRecover", value.howToRecover)
        .put("recommendation", value.recommendation)
        .put("recommendationDetail", value.recommendationDetail)
        .put("saferAlternative", value.saferAlternative)
        .put("confidence", value.confidence)
        .put("technicalNote", value.technicalNote)
        .release();
}

app::AIAnalysis Codec<app::AIAnalysis>::decode(const Json& j) {
    const ObjectReader reader(j);
    std::optional<std::string> technicalNote = reader.optional<std::string>("technicalNote");
    // A missing or null note stays an empty optional and is never cut.
    if (technicalNote) {
        technicalNote = longText(*technicalNote);
    }
    return app::AIAnalysis{
        .summary = longText(reader.required<std::string>("summary")),
        .purpose = shortText(reader, "purpose"),
        .neededAssessment = shortText(reader, "neededAssessment"),
        .dataLossRisk = shortText(reader, "dataLossRisk"),
        .ifDeleted = shortText(reader, "ifDeleted"),
        .howToRecover = shortText(reader, "howToRecover"),
        .recommendation = shortText(reader, "recommendation"),
        .recommendationDetail = longText(reader.required<std::string>("recommendationDetail")),
        .saferAlternative = shortText(reader, "saferAlternative"),
        .confidence = shortText(reader, "confidence"),
        .technicalNote = std::move(technicalNote),
    };
}

Json Codec<app::StoredAnalysis>::encode(const app::StoredAnalysis& value) {
    return ObjectWriter()
        .put("analysis", value.analysis)
        .put("language", value.language)
        .put("createdAt", value.createdAt)
        .put("measuredAt", value.measuredAt)
        .release();
}

// Any missing or unreadable member, in the nested analysis too, fails this entry.
app::StoredAnalysis Codec<app::StoredAnalysis>::decode(const Json& j) {
    const ObjectReader reader(j);
    return app::StoredAnalysis{
        .analysis = reader.required<app::AIAnalysis>("analysis"),
        .language = reader.required<std::string>("language"),
        .createdAt = reader.required<Date>("createdAt"),
        .measuredAt = reader.required<Date>("measuredAt"),
    };
}

}  // namespace tovra::json
