#include "app/analysis/AIAnalysis.hpp"

#include "TovraCore/model/Json.hpp"

namespace tovra::json {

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
    return app::AIAnalysis{
        .summary = reader.required<std::string>("summary"),
        .purpose = reader.required<std::string>("purpose"),
        .neededAssessment = reader.required<std::string>("neededAssessment"),
        .dataLossRisk = reader.required<std::string>("dataLossRisk"),
        .ifDeleted = reader.required<std::string>("ifDeleted"),
        .howToRecover = reader.required<std::string>("howToRecover"),
        .recommendation = reader.required<std::string>("recommendation"),
        .recommendationDetail = reader.required<std::string>("recommendationDetail"),
        .saferAlternative = reader.required<std::string>("saferAlternative"),
        .confidence = reader.required<std::string>("confidence"),
        .technicalNote = reader.optional<std::string>("technicalNote"),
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
