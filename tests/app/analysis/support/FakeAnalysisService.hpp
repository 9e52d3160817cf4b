#pragma once

// A stand-in for the analysis service: a scripted HTTP server on 127.0.0.1 that records every request.
//
// Unscripted answers behave like the real service: "v1/devices" registers a device with a random id
// and token (201), and "v1/analyze" answers 200 with `sampleAnalysis()` for a device it registered or
// was told about, 401 for anything else.

#include <QByteArray>
#include <QString>

#include <map>
#include <string>
#include <vector>

#include "app/analysis/AIAnalysis.hpp"
#include "app/support/ScriptedHttpServer.hpp"

namespace tovra::test {

/// The explanation the service gives unless scripted otherwise.
[[nodiscard]] app::AIAnalysis sampleAnalysis();
/// `{"analysis": <analysis>}`: the body of a 200 answer.
[[nodiscard]] QByteArray answerBody(const app::AIAnalysis& analysis);
/// `{"analysis": <sampleAnalysis()>}`.
[[nodiscard]] QByteArray sampleAnswerBody();
/// `{"error": <message>}`: the body of a failed answer.
[[nodiscard]] QByteArray errorBody(const std::string& message);

class FakeAnalysisService : public ScriptedHttpServer {
public:
    FakeAnalysisService();

    /// A device the service knows without registering it.
    void knowDevice(const QString& deviceID, const QString& token);

    /// The device ids issued by registration, in order.
    [[nodiscard]] const std::vector<QString>& issuedDevices() const { return issued_; }

private:
    [[nodiscard]] ScriptedAnswer unscripted(const RecordedRequest& request);

    std::map<QString, QString> knownDevices_;
    std::vector<QString> issued_;
};

}  // namespace tovra::test
