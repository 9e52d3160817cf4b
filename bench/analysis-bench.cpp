// Times the inspector's analysis card against the answers a hostile service can give:
//
//   analysis-bench [RUNS]      (default 5)
//
// - answer: an explanation whose summary is one word of 1,000,000 characters, from the request to the
//   card painted with it;
// - error: an error text of 1,000,000 characters, from the request to the card painted with it;
// - stored: a results file that holds the 1,000,000-character word (as an earlier build kept it), from
//   loading the file to the card's first paint.
// - preview: the payload of a finding, made and shown in the payload sheet up to its first paint, once for
//   a finding whose texts each end in a letter with 100,000 combining marks, once for a finding at a
//   path of 100,000 characters (as a stored session can hold).
// The service is a loopback server of the benchmark's own that answers every request at once, so the
// first two include sending the request and receiving the megabyte. The card is 380 pixels wide, as in
// the inspector. Prints the best, median and worst in milliseconds. Target: each within 100 ms.
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include <QApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TovraCore/model/Json.hpp"
#include "app/analysis/AIStore.hpp"
#include "app/analysis/views/AIAnalysisSection.hpp"
#include "app/analysis/views/AIResultCard.hpp"
#include "app/analysis/views/AISheets.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/MemoryCredentialStore.hpp"
#include "app/shell/OutsideTextLabel.hpp"
#include "bench/BenchHome.hpp"
#include "bench/Figures.hpp"

namespace {

using namespace tovra;

constexpr int kInspectorWidth = 380;
constexpr std::size_t kWordLength = 1'000'000;

using bench::Figures;
using bench::timed;

/// Answers every request on 127.0.0.1 with `status` and `body`, once the whole request has arrived.
class LoopbackService {
public:
    LoopbackService() {
        if (!server_.listen(QHostAddress::LocalHost, 0)) {
            std::fprintf(stderr, "analysis-bench: cannot listen on 127.0.0.1\n");
            std::exit(1);
        }
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                serve(socket);
            }
        });
    }

    void answer(int status, QByteArray body) {
        status_ = status;
        body_ = std::move(body);
    }
    [[nodiscard]] QString baseURL() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
    }

private:
    void serve(QTcpSocket* socket) {
        auto received = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
            *received += socket->readAll();
            const qsizetype headerEnd = received->indexOf("\r\n\r\n");
            if (headerEnd < 0) {
                return;
            }
            const QByteArray head = received->left(headerEnd).toLower();
            const qsizetype field = head.indexOf("content-length:");
            const qsizetype length =
                field < 0
                    ? 0
                    : head.mid(field + 15, head.indexOf('\r', field) - field - 15).trimmed().toLongLong();
            if (received->size() < headerEnd + 4 + length) {
                return;
            }
            socket->write("HTTP/1.1 " + QByteArray::number(status_) + " X\r\nContent-Length: " +
                          QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_);
            socket->disconnectFromHost();
        });
    }

    QTcpServer server_;
    int status_ = 200;
    QByteArray body_;
};

/// The card in an inspector-wide column.
struct Inspector {
    Inspector(app::AppModel& model, app::AIStore& ai, const Finding& finding) {
        auto* column = new QVBoxLayout(&frame);
        // The frame's size is the benchmark's to set (and the offscreen platform takes no size limits).
        column->setSizeConstraint(QLayout::SetNoConstraint);
        card = new app::AIAnalysisSection(model, ai, finding, &frame);
        column->addWidget(card);
        column->addStretch(1);
        frame.resize(kInspectorWidth, frame.heightForWidth(kInspectorWidth));
        frame.show();
        paint();
    }

    /// Lays the column out at its width and paints it, as the window would.
    void paint() {
        frame.layout()->activate();
        frame.resize(kInspectorWidth, frame.heightForWidth(kInspectorWidth));
        frame.repaint();
    }

    QWidget frame;
    app::AIAnalysisSection* card;
};

/// Runs the event loop until `done`; exits the program after a minute.
template <class Condition>
void waitUntil(Condition done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 60'000) {
            std::fprintf(stderr, "analysis-bench: the card never showed the answer\n");
            std::exit(1);
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    // The card's gathered refresh runs on the next turn.
    QCoreApplication::processEvents();
}

Finding explainable(const std::string& id) {
    Finding finding;
    finding.id = id;
    finding.title = LocalizedText{"category.appCache", {}};
    finding.category = FindingCategory::appCache;
    finding.operation = OperationKind::analyzeOnly;
    finding.dataClass = DataClass::unknown;
    return finding;
}

app::AIAnalysis hugeAnalysis() {
    app::AIAnalysis analysis;
    analysis.summary = std::string(kWordLength, 'w');
    analysis.purpose = "Speeds up the next build.";
    analysis.neededAssessment = "notNeeded";
    analysis.dataLossRisk = "none";
    analysis.ifDeleted = "The next build takes longer.";
    analysis.howToRecover = "Build the project again.";
    analysis.recommendation = "removeIsReasonable";
    analysis.recommendationDetail = "Nothing in it is unique.";
    analysis.confidence = "high";
    return analysis;
}

/// A finding with a stack of 100,000 combining marks at the end of each of its texts.
Finding markedFinding() {
    std::string marks;
    for (int n = 0; n < 100'000; ++n) {
        marks += "\xCC\x81";
    }
    Finding finding = explainable("bench:marks");
    finding.title = LocalizedText{"x" + marks, {}};
    finding.technicalName = "x" + marks;
    finding.owner = "x" + marks;
    finding.targets = {Target::forPath("/srv/cache/x" + marks + ".e" + marks, std::nullopt)};
    finding.evidence = {LocalizedText{"x" + marks, {}}};
    finding.uncertainty = {LocalizedText{"x" + marks, {}}};
    finding.details = {DetailRow{LocalizedText{"detail.version", {}}, "x" + marks}};
    return finding;
}

/// A finding at a path of 100,000 characters, whose last name has an extension of 50,000.
Finding farFinding() {
    Finding finding = explainable("bench:path");
    finding.targets = {Target::forPath(
        "/srv/" + std::string(50'000, 'd') + "/file." + std::string(50'000, 'e'), std::nullopt)};
    return finding;
}

/// Makes the payload of `finding` and shows it in the payload sheet, up to its first paint.
void preview(const Finding& finding, QWidget& parent) {
    const app::AIPayload payload = app::AIPayload::make(finding, "en", {"/home/bench"}, {});
    app::AIPayloadSheet sheet(payload, &parent);
    sheet.show();
    QCoreApplication::processEvents();
    sheet.repaint();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    const std::size_t runs = std::max<std::size_t>(1, argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 5);

    const bench::BenchHome place = bench::makeBenchHome("analysis-bench");
    app::AppModel model(bench::benchEnvironment(place));
    LoopbackService service;
    app::AppInfo info;
    info.apiBaseURL = service.baseURL();
    app::MemoryCredentialStore credentials;
    credentials.setValue(QString::fromLatin1(app::AIStore::kDeviceIDAccount), QStringLiteral("bench"));
    credentials.setValue(QString::fromLatin1(app::AIStore::kDeviceTokenAccount), QStringLiteral("token"));
    const std::string resultsPath = place.data + "/" + app::kAIResultsFileName;
    const auto now = [] { return std::chrono::system_clock::now(); };

    const QByteArray answer =
        QByteArray::fromStdString(json::Json{{"analysis", json::encode(hugeAnalysis())}}.dump());
    const QByteArray error =
        QByteArray::fromStdString(json::Json{{"error", std::string(kWordLength, 'e')}}.dump());
    std::printf("answer %lld bytes, error %lld bytes\n", static_cast<long long>(answer.size()),
                static_cast<long long>(error.size()));

    Figures answered, failed, reshown, markedPreview, farPreview;
    QWidget window;
    window.resize(700, 600);
    window.show();
    const Finding marked = markedFinding();
    const Finding far = farFinding();
    for (std::size_t run = 0; run < runs; ++run) {
        const Finding finding = explainable("bench:" + std::to_string(run));
        app::AIPayload payload;
        payload.language = "en";

        std::filesystem::remove(resultsPath);
        app::AIStore ai(info, credentials, resultsPath, now, [] { return true; });
        ai.start();
        Inspector inspector(model, ai, finding);
        service.answer(200, answer);
        answered.add(timed([&] {
            ai.analyze(finding, payload);
            waitUntil([&] { return inspector.card->form() == app::AIAnalysisSection::Form::result; });
            inspector.paint();
        }));

        const Finding failing = explainable("bench:error:" + std::to_string(run));
        Inspector errorInspector(model, ai, failing);
        service.answer(500, error);
        failed.add(timed([&] {
            ai.analyze(failing, payload);
            waitUntil([&] { return !errorInspector.card->errorLabel().text().isEmpty(); });
            errorInspector.paint();
        }));

        // The results file as an earlier build wrote it: the whole word.
        const app::AIResults stored{{finding.id, app::StoredAnalysis{hugeAnalysis(), "en", now(), now()}}};
        std::ofstream(resultsPath) << json::encode(stored).dump();
        reshown.add(timed([&] {
            app::AIStore relaunched(info, credentials, resultsPath, now, [] { return true; });
            relaunched.start();
            Inspector again(model, relaunched, finding);
            if (again.card->resultCard() == nullptr) {
                std::fprintf(stderr, "analysis-bench: the stored result did not show\n");
                std::exit(1);
            }
        }));

        markedPreview.add(timed([&] { preview(marked, window); }));
        farPreview.add(timed([&] { preview(far, window); }));
    }
    answered.print("answer with a 1 MB word, request to paint", 46, 100);
    failed.print("1 MB error text, request to paint", 46, 100);
    reshown.print("stored 1 MB word, load to first paint", 46, 100);
    markedPreview.print("payload preview, 100,000 marks in each text", 46, 100);
    farPreview.print("payload preview, a 100,000-character path", 46, 100);
    std::filesystem::remove_all(place.root);
    return 0;
}
