#pragma once

// A small HTTP/1.1 server on 127.0.0.1 (a free port) for tests of the app's network clients: it answers
// each request path from a queue of scripted answers, then from a fallback (404 unless set), and records
// every request as it arrived. One request per connection, which it closes after answering.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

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
    /// The "Content-Length" announced instead of the body's size. A larger one leaves the answer
    /// unfinished: after the body the connection stays open and silent.
    std::optional<qsizetype> announcedLength = std::nullopt;
    /// Sends the body a byte at a time, one each interval, after the status line and headers.
    std::optional<std::chrono::milliseconds> drip = std::nullopt;

    [[nodiscard]] static ScriptedAnswer hanging() { return {0, {}, {}, true}; }
    /// The status line, the headers and the start of a body that never ends.
    [[nodiscard]] static ScriptedAnswer stalling(int status, QByteArray start) {
        const qsizetype announced = start.size() + 1000;
        return {status, std::move(start), {}, false, announced};
    }
    /// A status line, headers, then a byte of body every `interval`, for longer than any test runs.
    [[nodiscard]] static ScriptedAnswer dripping(int status, std::chrono::milliseconds interval) {
        return {status, QByteArray(100'000, ' '), {}, false, std::nullopt, interval};
    }
};

class ScriptedHttpServer : public QObject {
public:
    using Fallback = std::function<ScriptedAnswer(const RecordedRequest&)>;

    /// Listens at once; throws when it cannot.
    ScriptedHttpServer();

    /// "http://127.0.0.1:<port>" followed by `path`.
    [[nodiscard]] QString baseURL(const QString& path = {}) const;
    [[nodiscard]] quint16 port() const { return server_.serverPort(); }

    /// Queues an answer for requests to `path` (the full request path, "/v1/analyze"); queued answers are
    /// used in order, then the fallback answers.
    void script(const QByteArray& path, ScriptedAnswer answer);
    /// Answers every request to `path` with `answer`, after the queued ones.
    void serve(const QByteArray& path, ScriptedAnswer answer);
    /// What answers requests without a queued or served answer.
    void setFallback(Fallback fallback) { fallback_ = std::move(fallback); }
    /// From now on the answers to `path` wait (each chosen when its request arrives) until `release`.
    void hold(const QByteArray& path) { heldPaths_.insert(path); }
    /// Sends the answers held back so far, in order, and holds no more.
    void release();
    /// How many answers wait for `release`.
    [[nodiscard]] std::size_t heldCount() const { return held_.size(); }

    [[nodiscard]] const std::vector<RecordedRequest>& requests() const { return requests_; }
    /// The paths of the recorded requests, in order.
    [[nodiscard]] std::vector<QByteArray> paths() const;

private:
    void serveConnection(QTcpSocket* socket);
    static void answer(QTcpSocket* socket, const ScriptedAnswer& answer);
    /// Writes `body` to `socket` a byte each `interval` while the connection lasts.
    static void drip(QTcpSocket* socket, const QByteArray& body, std::chrono::milliseconds interval);
    [[nodiscard]] ScriptedAnswer answerFor(const RecordedRequest& request);

    QTcpServer server_;
    std::map<QByteArray, std::deque<ScriptedAnswer>> scripts_;
    std::map<QByteArray, ScriptedAnswer> served_;
    Fallback fallback_;
    std::vector<RecordedRequest> requests_;
    std::set<QByteArray> heldPaths_;
    std::vector<std::pair<QPointer<QTcpSocket>, ScriptedAnswer>> held_;
};

}  // namespace tovra::test
