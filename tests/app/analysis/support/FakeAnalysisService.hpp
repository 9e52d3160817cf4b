#pragma once

// A stand-in for the analysis service: plain HTTP/1.1 on 127.0.0.1 (a free port), answering each path
// from a script and recording every request as it arrived.
//
// Unscripted answers behave like the real service: "v1/devices" registers a device with a random id
// and token (201), and "v1/analyze" answers 200 with `sampleAnalysis()` for a device it registered or
// was told about, 401 for anything else.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "app/analysis/AIAnalysis.hpp"

class QTcpSocket;

namespace tovra::test {

using HeaderList = std::vector<std::pair<QByteArray, QByteArray>>;

struct RecordedRequest {
    QByteArray method;
    QByteArray path;
    /// Names exactly as they arrived, in order.
    HeaderList headers;
    QByteArray body;

    /// The value of the header sent under exactly this name.
    [[nodiscard]] std::optional<QByteArray> header(const QByteArray& name) const;
};

struct ScriptedAnswer {
    int status = 200;
    QByteArray body;
    HeaderList headers;
    /// Never answer (the connection stays open and silent).
    bool hang = false;

    [[nodiscard]] static ScriptedAnswer hanging() { return {0, {}, {}, true}; }
};

/// The explanation the service gives unless scripted otherwise.
[[nodiscard]] app::AIAnalysis sampleAnalysis();
/// `{"analysis": <sampleAnalysis()>}`.
[[nodiscard]] QByteArray sampleAnswerBody();

class FakeAnalysisService : public QObject {
public:
    FakeAnalysisService();

    /// "http://127.0.0.1:<port>" followed by `path`.
    [[nodiscard]] QString baseURL(const QString& path = {}) const;
    [[nodiscard]] quint16 port() const { return server_.serverPort(); }

    /// Queues an answer for requests to `path` (the full request path, "/v1/analyze"); queued answers are
    /// used in order, then the unscripted behaviour resumes.
    void script(const QByteArray& path, ScriptedAnswer answer);

    /// A device the service knows without registering it.
    void knowDevice(const QString& deviceID, const QString& token);

    [[nodiscard]] const std::vector<RecordedRequest>& requests() const { return requests_; }
    /// The paths of the recorded requests, in order.
    [[nodiscard]] std::vector<QByteArray> paths() const;
    /// The device ids issued by registration, in order.
    [[nodiscard]] const std::vector<QString>& issuedDevices() const { return issued_; }

private:
    void serve(QTcpSocket* socket);
    [[nodiscard]] ScriptedAnswer answerFor(const RecordedRequest& request);

    QTcpServer server_;
    std::map<QByteArray, std::deque<ScriptedAnswer>> scripts_;
    std::map<QString, QString> knownDevices_;
    std::vector<RecordedRequest> requests_;
    std::vector<QString> issued_;
};

}  // namespace tovra::test
