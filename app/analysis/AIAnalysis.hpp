#pragma once

// The analysis service's explanation of one finding, and its stored form in "ai-results-v2.json".

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "TovraCore/model/JSONFileStore.hpp"
#include "TovraCore/model/JsonFwd.hpp"
#include "TovraCore/platform/Date.hpp"

namespace tovra::app {

/// Texts as the service wrote them; the application neither checks nor rewrites them, it only cuts each
/// to a length that is cheap to lay out when it decodes them (from an answer or from the results file).
/// Four are short codes that the result card maps to styles and keys (`dataLossRisk`, `recommendation`,
/// `neededAssessment`, `confidence`); any text is accepted.
struct AIAnalysis {
    /// The most characters kept of the summary, the recommendation's detail and the technical note, and
    /// of each other text; a longer one ends in "…" at a character boundary.
    static constexpr std::size_t kMaxLongTextCharacters = 4000;
    static constexpr std::size_t kMaxTextCharacters = 1000;

    std::string summary;
    std::string purpose;
    std::string neededAssessment;
    std::string dataLossRisk;
    std::string ifDeleted;
    std::string howToRecover;
    std::string recommendation;
    std::string recommendationDetail;
    std::string saferAlternative;
    std::string confidence;
    std::optional<std::string> technicalNote;

    friend bool operator==(const AIAnalysis&, const AIAnalysis&) = default;
};

/// One kept explanation.
struct StoredAnalysis {
    AIAnalysis analysis;
    /// The language of the request that produced it ("en" or "tr").
    std::string language;
    /// When the answer arrived. The file keeps whole seconds.
    Date createdAt{};
    /// When the finding's size was measured, as sent with the request.
    Date measuredAt{};

    friend bool operator==(const StoredAnalysis&, const StoredAnalysis&) = default;
};

/// The kept explanations by finding id.
using AIResults = std::map<std::string, StoredAnalysis>;

/// The results file's name in the data folder.
inline constexpr char kAIResultsFileName[] = "ai-results-v2.json";

/// The store of the results file. One bad entry makes the whole file unreadable: it then loads as no
/// map, and is renamed aside before the next save rather than overwritten.
using AIResultsStore = JSONFileStore<AIResults>;

}  // namespace tovra::app

namespace tovra::json {

/// The ten texts are required; "technicalNote" may be missing or null. Other members are ignored. Each
/// text is cut to its most characters (see `AIAnalysis`).
template <>
struct Codec<app::AIAnalysis> {
    static Json encode(const app::AIAnalysis& value);
    static app::AIAnalysis decode(const Json& j);
};

/// All four members are required.
template <>
struct Codec<app::StoredAnalysis> {
    static Json encode(const app::StoredAnalysis& value);
    static app::StoredAnalysis decode(const Json& j);
};

}  // namespace tovra::json
