/*
 * Serves scripted HTTP answers to the app's network clients from a local TCP server run by the Qt
 * event loop. Each accepted socket gets its own receive buffer. Bytes accumulate until
 * `parseRequest` sees a full header block and the announced body. The request is then recorded,
 * and `answerFor` picks an answer from the path's queue, its served answer, the fallback or a 404.
 * Held paths park the chosen answer with its socket until `release`. Otherwise `answer` writes the
 * status line and headers at once, then the body either whole or byte by byte through `drip`.
 */
#include "app/support/ScriptedHttpServer.hpp"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <stdexcept>
#include <utility>

namespace tovra::test {
namespace {

// Any status not listed still gets the reason phrase "Status", so the status line keeps its three
// parts.
QByteArray reasonOf(int status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 302: return "Found";
        case 401: return "Unauthorized";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

/// One request parsed from the bytes received so far; absent until all of it has arrived.
std::optional<RecordedRequest> parseRequest(const QByteArray& bytes) {
    const qsizetype headerEnd = bytes.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        return std::nullopt;
    }
    // Splitting on '\n' and trimming each line drops the '\r' of CRLF endings.
    const QList<QByteArray> lines = bytes.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.front().trimmed().split(' ');
    if (requestLine.size() < 2) {
        throw std::runtime_error("bad request line");
    }
    RecordedRequest request{requestLine[0], requestLine[1], {}, {}};
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Lines with no colon, or with one at the very start, have no header name and are skipped.
        if (colon <= 0) {
            continue;
        }
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.emplace_back(name, value);
        // The name is matched without regard to case here, though `header` matches exactly.
        if (name.toLower() == "content-length") {
            contentLength = value.toLongLong();
        }
    }
    // For example, "Content-Length: 5" with only 2 bytes after the blank line gives nullopt, and
    // the next readyRead tries again with more bytes.
    if (bytes.size() - (headerEnd + 4) < contentLength) {
        return std::nullopt;
    }
    // Bytes past the announced length are not part of the body.
    request.body = bytes.mid(headerEnd + 4, contentLength);
    return request;
}

}  // namespace

// Returns the first header sent under `name`, comparing with case.
std::optional<QByteArray> RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

ScriptedHttpServer::ScriptedHttpServer() {
    // Port 0 lets the system choose a free port, which `port()` reads back.
    if (!server_.listen(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error("the scripted server cannot listen");
    }
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        // Drains every pending connection, because one signal can stand for several.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            // Parented to the server, so it is deleted with the server.
            socket->setParent(this);
            serveConnection(socket);
        }
    });
}

QString ScriptedHttpServer::baseURL(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void ScriptedHttpServer::script(const QByteArray& path, ScriptedAnswer answer) {
    scripts_[path].push_back(std::move(answer));
}

void ScriptedHttpServer::serve(const QByteArray& path, ScriptedAnswer answer) {
    served_[path] = std::move(answer);
}

std::vector<QByteArray> ScriptedHttpServer::paths() const {
    std::vector<QByteArray> paths;
    for (const auto& request : requests_) {
        paths.push_back(request.path);
    }
    return paths;
}

void ScriptedHttpServer::serveConnection(QTcpSocket* socket) {
    // Shared with the lambda, so the buffer keeps partial reads between readyRead signals for as
    // long as the connection's slot lives.
    auto received = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, received] {
        *received += socket->readAll();
        const auto request = parseRequest(*received);
        if (!request) {
            return;
        }
        // Cleared after one request, so any later bytes on this connection start a new one.
        received->clear();
        requests_.push_back(*request);
        // The answer is chosen, and a queued one used up, when the request arrives, even for a
        // held path. Queued answers therefore follow arrival order.
        ScriptedAnswer chosen = answerFor(*request);
        if (heldPaths_.contains(request->path)) {
            held_.emplace_back(socket, std::move(chosen));
            return;
        }
        answer(socket, chosen);
    });
}

void ScriptedHttpServer::release() {
    // Cleared first, so requests that arrive later on these paths are answered directly.
    heldPaths_.clear();
    for (auto& [socket, chosen] : std::exchange(held_, {})) {
        // A QPointer is null once its socket was deleted, and such answers are dropped.
        if (socket) {
            answer(socket, chosen);
        }
    }
}

void ScriptedHttpServer::answer(QTcpSocket* socket, const ScriptedAnswer& answer) {
    // Nothing is written and the socket stays open, so the client waits until its own timeout.
    if (answer.hang) {
        return;
    }
    const qsizetype announced = answer.announcedLength.value_or(answer.body.size());
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " " + reasonOf(answer.status) +
                      "\r\nContent-Length: " + QByteArray::number(announced) + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : answer.headers) {
        head += name + ": " + value + "\r\n";
    }
    socket->write(head + "\r\n");
    if (answer.drip) {
        // Returns before any close, so a dripping connection stays open while bytes trickle out.
        drip(socket, answer.body, *answer.drip);
        return;
    }
    socket->write(answer.body);
    // Closes only when the body covers the announced length. `stalling` announces 1000 bytes more
    // than it sends, so that connection stays open and silent. Because disconnectFromHost lets
    // pending writes go out first, the body still arrives.
    if (announced <= answer.body.size()) {
        socket->disconnectFromHost();
    }
}

void ScriptedHttpServer::drip(QTcpSocket* socket, const QByteArray& body,
                              std::chrono::milliseconds interval) {
    // Parented to the socket, the timer is destroyed with it, and the socket is also the slot's
    // context.
    auto* timer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent] {
        // Stops once the peer is gone or every byte is sent. For example, `dripping`'s 100,000
        // bytes at 10 ms apart would take 1,000 seconds.
        if (socket->state() != QAbstractSocket::ConnectedState || *sent >= body.size()) {
            timer->stop();
            return;
        }
        // Sends the byte at `*sent`, then advances the shared count.
        socket->write(body.mid((*sent)++, 1));
    });
    timer->start(interval);
}

ScriptedAnswer ScriptedHttpServer::answerFor(const RecordedRequest& request) {
    // Indexing inserts an empty queue for an unseen path, which then falls through to the checks
    // below.
    auto& queued = scripts_[request.path];
    if (!queued.empty()) {
        ScriptedAnswer answer = std::move(queued.front());
        queued.pop_front();
        return answer;
    }
    if (const auto served = served_.find(request.path); served != served_.end()) {
        // Copied, so the served answer stays in place for every later request.
        return served->second;
    }
    if (fallback_) {
        return fallback_(request);
    }
    return {404, R"({"error":"no such path"})", {}};
}

}  // namespace tovra::test
