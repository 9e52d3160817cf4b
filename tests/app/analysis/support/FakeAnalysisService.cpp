/*
 * Fake service behaviour for requests without a scripted answer, plus helpers that build the
 * sample analysis and answer bodies. Registration issues a random id and token and remembers them,
 * an analysis gets the sample answer only for a known pair with its matching bearer token and 401
 * otherwise, and other paths get 404. Tests add pairs through knowDevice() or replace answers by
 * scripting.
 */
#include "app/analysis/support/FakeAnalysisService.hpp"

#include <QUuid>

#include "TovraCore/model/Json.hpp"

namespace tovra::test {
namespace {

// UUID text without braces, used for both ids and tokens, so each registration gets a new pair.
QByteArray randomText() {
    return QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

}  // namespace

app::AIAnalysis sampleAnalysis() {
    return app::AIAnalysis{
        .summary = "Build output of a web project.",
        .purpose = "Speeds up the next build.",
        .neededAssessment = "notNeeded",
        .dataLossRisk = "none",
        .ifDeleted = "The next build takes longer.",
        .howToRecover = "Build the project again.",
        .recommendation = "removeIsReasonable",
        .recommendationDetail = "Nothing in it is unique.",
        .saferAlternative = "",
        .confidence = "high",
        .technicalNote = "Created by the bundler's cache.",
    };
}

QByteArray answerBody(const app::AIAnalysis& analysis) {
    json::Json answer = json::Json::object();
    answer["analysis"] = json::encode(analysis);
    return QByteArray::fromStdString(answer.dump());
}

QByteArray sampleAnswerBody() {
    return answerBody(sampleAnalysis());
}

QByteArray errorBody(const std::string& message) {
    return QByteArray::fromStdString(json::Json{{"error", message}}.dump());
}

FakeAnalysisService::FakeAnalysisService() {
    // Requests that reach the fallback are answered by unscripted().
    setFallback([this](const RecordedRequest& request) { return unscripted(request); });
}

void FakeAnalysisService::knowDevice(const QString& deviceID, const QString& token) {
    knownDevices_[deviceID] = token;
}

ScriptedAnswer FakeAnalysisService::unscripted(const RecordedRequest& request) {
    // Matching the path's end lets a base path such as /api still be recognised.
    if (request.path.endsWith("/v1/devices")) {
        const QString id = QString::fromLatin1(randomText());
        const QString token = QString::fromLatin1(randomText());
        knownDevices_[id] = token;
        issued_.push_back(id);
        json::Json body = {{"deviceId", id.toStdString()}, {"token", token.toStdString()}};
        return {201, QByteArray::fromStdString(body.dump()), {}};
    }
    if (request.path.endsWith("/v1/analyze")) {
        const QString id = QString::fromUtf8(request.header("x-tovra-device").value_or(""));
        const auto known = knownDevices_.find(id);
        // Both the device header and the exact bearer token must match a known pair; anything else
        // counts as an unknown device.
        if (known == knownDevices_.end() ||
            request.header("authorization") != "Bearer " + known->second.toUtf8()) {
            return {401, R"({"error":"unknown device"})", {}};
        }
        return {200, sampleAnswerBody(), {}};
    }
    return {404, R"({"error":"no such path"})", {}};
}

}  // namespace tovra::test
