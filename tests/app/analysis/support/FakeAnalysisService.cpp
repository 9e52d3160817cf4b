#include "app/analysis/support/FakeAnalysisService.hpp"

#include <QHostAddress>
#include <QTcpSocket>
#include <QUuid>

#include <memory>
#include <stdexcept>

#include "TovraCore/model/Json.hpp"

namespace tovra::test {
namespace {

QByteArray reasonOf(int status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 302: return "Found";
        case 401: return "Unauthorized";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

QByteArray randomText() {
    return QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

/// One request parsed from the bytes received so far; absent until all of it has arrived.
std::optional<RecordedRequest> parseRequest(const QByteArray& bytes) {
    const qsizetype headerEnd = bytes.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        return std::nullopt;
    }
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
        if (colon <= 0) {
            continue;
        }
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.emplace_back(name, value);
        if (name.toLower() == "content-length") {
            contentLength = value.toLongLong();
        }
    }
    if (bytes.size() - (headerEnd + 4) < contentLength) {
        return std::nullopt;
    }
    request.body = bytes.mid(headerEnd + 4, contentLength);
    return request;
}

}  // namespace

std::optional<QByteArray> RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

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

QByteArray sampleAnswerBody() {
    json::Json answer = json::Json::object();
    answer["analysis"] = json::encode(sampleAnalysis());
    return QByteArray::fromStdString(answer.dump());
}

FakeAnalysisService::FakeAnalysisService() {
    if (!server_.listen(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error("the fake service cannot listen");
    }
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            serve(socket);
        }
    });
}

QString FakeAnalysisService::baseURL(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void FakeAnalysisService::script(const QByteArray& path, ScriptedAnswer answer) {
    scripts_[path].push_back(std::move(answer));
}

void FakeAnalysisService::knowDevice(const QString& deviceID, const QString& token) {
    knownDevices_[deviceID] = token;
}

std::vector<QByteArray> FakeAnalysisService::paths() const {
    std::vector<QByteArray> paths;
    for (const auto& request : requests_) {
        paths.push_back(request.path);
    }
    return paths;
}

void FakeAnalysisService::serve(QTcpSocket* socket) {
    auto received = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, received] {
        *received += socket->readAll();
        const auto request = parseRequest(*received);
        if (!request) {
            return;
        }
        received->clear();
        requests_.push_back(*request);
        const ScriptedAnswer answer = answerFor(*request);
        if (answer.hang) {
            return;
        }
        QByteArray response =
            "HTTP/1.1 " + QByteArray::number(answer.status) + " " + reasonOf(answer.status) +
            "\r\nContent-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n";
        for (const auto& [name, value] : answer.headers) {
            response += name + ": " + value + "\r\n";
        }
        response += "\r\n" + answer.body;
        socket->write(response);
        socket->disconnectFromHost();
    });
}

ScriptedAnswer FakeAnalysisService::answerFor(const RecordedRequest& request) {
    auto& queued = scripts_[request.path];
    if (!queued.empty()) {
        ScriptedAnswer answer = std::move(queued.front());
        queued.pop_front();
        return answer;
    }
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
        if (known == knownDevices_.end() ||
            request.header("authorization") != "Bearer " + known->second.toUtf8()) {
            return {401, R"({"error":"unknown device"})", {}};
        }
        return {200, sampleAnswerBody(), {}};
    }
    return {404, R"({"error":"no such path"})", {}};
}

}  // namespace tovra::test
