/*
 * Drives AIStore against a local fake analysis service and a fake credential store. The tests
 * check which requests reach the network, in what order and with which headers, and what ends up
 * in results(), errors(), loading() and the results file. Every store is built through the
 * fixture, which hands in now_ and consent_ through lambdas, so a test that changes either between
 * steps changes what the store sees. The analyze() helper starts a request and waits until the
 * finding leaves loading(), so most assertions run after the request has ended. The tests rely on
 * each scripted answer serving one request, in the order it was scripted; requests without a
 * script get the fake's own behaviour.
 */
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "TovraCore/model/Json.hpp"
#include "app/analysis/AIStore.hpp"
#include "app/analysis/support/FakeAnalysisService.hpp"
#include "app/analysis/support/FakeCredentialStore.hpp"
#include "app/analysis/support/TestCertificate.hpp"
#include "app/model/L10n.hpp"
#include "support/JsonTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace tovra::app {
namespace {

using namespace std::chrono_literals;
using test::FakeAnalysisService;
using test::FakeCredentialStore;
using test::ScriptedAnswer;
using Paths = std::vector<QByteArray>;
using Calls = std::vector<std::string>;

// Upper bound for waits on a request or a signal; a request that never ends fails the wait instead
// of stalling the suite.
constexpr int kWaitMs = 10000;

// Only the base URL is set and the rest of AppInfo keeps its defaults, so the address rule is the
// only thing these tests vary.
AppInfo serviceAt(const QString& base) {
    AppInfo info;
    info.apiBaseURL = base;
    return info;
}

// A fixed measuredAt makes stored entries compare equal to sampleStored(), whose last field is the
// same instant.
Finding findingWithID(std::string id) {
    Finding finding;
    finding.id = std::move(id);
    finding.size.measuredAt = test::at("2026-12-13T18:00:00Z");
    return finding;
}

// The path is built from the id, so two findings give two different payloads; the quotes and slash
// in knownFacts make the exact body comparison in the registration test cover JSON escaping.
AIPayload payloadFor(const Finding& finding) {
    AIPayload payload;
    payload.language = "en";
    payload.title = "Node dependencies";
    payload.path = "~/app/" + finding.id;
    payload.category = "nodeModules";
    payload.knownFacts = {"Uncertain: \"quoted\" / slashed"};
    return payload;
}

// What the store is expected to keep for the fake's default answer: the sample analysis, language
// "en", the creation time passed in and the finding's fixed measuredAt.
StoredAnalysis sampleStored(Date createdAt) {
    return StoredAnalysis{test::sampleAnalysis(), "en", createdAt, test::at("2026-12-13T18:00:00Z")};
}

// Description of a network error with empty detail; real network errors are expected to start with
// it and then add their own detail.
QString networkPrefix() {
    return AIError::network(QString()).description();
}

/// "The analysis service did not answer in time…", not "could not be reached".
QString timeoutText() {
    return AIError::timedOut().description();
}

class AIStoreTest : public ::testing::Test {
protected:
    // Fixes the UI language so the error descriptions compared below come out in English.
    void SetUp() override { L10n::apply(AppLanguage::en); }

    std::unique_ptr<AIStore> storeFor(FakeAnalysisService& service, FakeCredentialStore& credentials,
                                      std::chrono::milliseconds timeout = 10s) {
        return storeAt(service.baseURL(), credentials, timeout);
    }
    // The store reads now_ and consent_ through the lambdas when it needs them, not at
    // construction, so a test can change either afterwards. start() is called here; the last tests
    // show how a store behaves when it is never started.
    std::unique_ptr<AIStore> storeAt(const QString& base, FakeCredentialStore& credentials,
                                     std::chrono::milliseconds timeout = 10s) {
        auto made = std::make_unique<AIStore>(
            serviceAt(base), credentials, resultsPath_, [this] { return now_; }, [this] { return consent_; },
            timeout);
        made->start();
        return made;
    }
    std::unique_ptr<AIStore> store(std::chrono::milliseconds timeout = 10s) {
        return storeFor(service_, credentials_, timeout);
    }

    /// Runs one analysis to its end; false when it did not end in time.
    [[nodiscard]] static bool analyze(AIStore& store, const Finding& finding) {
        // A store that never enters loading (unconfigured address, no consent) passes the wait at
        // once, because the finding is already absent from loading().
        store.analyze(finding, payloadFor(finding));
        return QTest::qWaitFor([&] { return !store.loading().contains(finding.id); }, kWaitMs);
    }

    // Returns an empty text when the finding has no error, so comparing with QString() means "no
    // error".
    static QString errorOf(const AIStore& store, const std::string& id) {
        const auto it = store.errors().find(id);
        return it == store.errors().end() ? QString() : it->second;
    }

    /// A device the credential store holds and the service knows.
    static void holdKnownDevice(FakeAnalysisService& service, FakeCredentialStore& credentials) {
        // These are the two keys the store reads, as the recorded credential calls in the tests
        // show.
        credentials.values = {{"deviceId", "dev-1"}, {"deviceToken", "tok-1"}};
        service.knowDevice(QStringLiteral("dev-1"), QStringLiteral("tok-1"));
    }

    test::TempDir dir_;
    // A fresh temporary directory per test holds the results file, so relaunch tests can reopen it
    // and set-aside copies can be listed there.
    std::string resultsPath_ = dir_ / kAIResultsFileName;
    FakeCredentialStore credentials_;
    FakeAnalysisService service_;
    Date now_ = test::at("2026-12-14T09:30:00Z");
    /// What the store reads as the user's consent.
    bool consent_ = true;
    Finding finding_ = findingWithID("node:/home/al/app/node_modules");
};

// Each row builds a store for one base URL. A row with a path expects the request at the base path
// plus /v1/analyze, a trailing slash collapsed ("/api/" gives "/api/v1/analyze"). A row without a
// path expects refusal: unconfigured, an error, no loading signal and no request. Upper-case
// scheme or host, a short IPv4 form, another scheme and an empty base are all refused.
TEST_F(AIStoreTest, TheAddressRuleDecidesWhetherAnythingIsSent) {
    struct Row {
        QString base;
        std::optional<QByteArray> analyzePath;
    };
    const QString port = QString::number(service_.port());
    const Row rows[] = {
        {"http://127.0.0.1:" + port, "/v1/analyze"},
        {"http://127.0.0.1:" + port + "/api/", "/api/v1/analyze"},
        {"http://localhost:" + port + "/api", "/api/v1/analyze"},
        {"http://LOCALHOST:" + port, std::nullopt},
        {"HTTP://127.0.0.1:" + port, std::nullopt},
        {"http://127.1:" + port, std::nullopt},
        {"ftp://127.0.0.1:" + port, std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows) {
        // Requests pile up on the shared fake across rows, so each row counts only the requests
        // added after this point.
        const auto before = service_.requests().size();
        auto store = storeAt(row.base, credentials_);
        QSignalSpy loading(store.get(), &AIStore::loadingChanged);
        ASSERT_TRUE(analyze(*store, finding_));
        EXPECT_EQ(store->isConfigured(), row.analyzePath.has_value()) << row.base.toStdString();
        if (row.analyzePath) {
            EXPECT_EQ(errorOf(*store, finding_.id), QString()) << row.base.toStdString();
            EXPECT_TRUE(store->results().contains(finding_.id)) << row.base.toStdString();
            ASSERT_GT(service_.requests().size(), before);
            EXPECT_EQ(service_.requests().back().path, *row.analyzePath);
        } else {
            EXPECT_EQ(errorOf(*store, finding_.id),
                      QStringLiteral("This build of Tovra has no analysis service."))
                << row.base.toStdString();
            // Refusal comes before loading begins, so loadingChanged never fires.
            EXPECT_EQ(loading.count(), 0);
            // Gives any stray request time to reach the fake before the count is checked.
            QTest::qWait(50);
            EXPECT_EQ(service_.requests().size(), before) << row.base.toStdString();
        }
    }
}

// With empty credentials the store must register first, then send the analysis with the pair it
// was just issued.
TEST_F(AIStoreTest, AFreshDeviceRegistersThenSendsTheAnalysis) {
    auto store = this->store();
    QSignalSpy results(store.get(), &AIStore::resultsChanged);
    ASSERT_TRUE(analyze(*store, finding_));

    ASSERT_EQ(service_.paths(), (Paths{"/v1/devices", "/v1/analyze"}));
    const auto& registration = service_.requests()[0];
    EXPECT_EQ(registration.method, "POST");
    // Registration sends an empty JSON object and carries no identity headers.
    EXPECT_EQ(registration.body, "{}");
    EXPECT_EQ(registration.header("accept"), "application/json");
    EXPECT_EQ(registration.header("content-type"), "application/json");
    EXPECT_EQ(registration.header("authorization"), std::nullopt);
    EXPECT_EQ(registration.header("x-tovra-device"), std::nullopt);
    // These two checks find the headers only under their lower-case names, so the store is
    // expected to send them in lower case.
    EXPECT_EQ(registration.header("Content-Type"), std::nullopt);
    EXPECT_EQ(registration.header("Accept"), std::nullopt);

    ASSERT_EQ(service_.issuedDevices().size(), 1u);
    const QString device = service_.issuedDevices().front();
    const auto& analysis = service_.requests()[1];
    EXPECT_EQ(analysis.method, "POST");
    EXPECT_EQ(analysis.header("accept"), "application/json");
    EXPECT_EQ(analysis.header("content-type"), "application/json");
    EXPECT_EQ(analysis.header("x-tovra-device"), device.toUtf8());
    EXPECT_EQ(analysis.header("authorization"), "Bearer " + credentials_.values.at("deviceToken").toUtf8());
    // The body must equal the payload's compact JSON byte for byte, escaped quotes and slash
    // included.
    EXPECT_EQ(analysis.body.toStdString(), payloadFor(finding_).compactJSON().value());

    // Only the id is read, because a missing id skips the token read; the new pair is then
    // written, id first.
    EXPECT_EQ(credentials_.calls, (Calls{"read deviceId", "write deviceId", "write deviceToken"}));
    EXPECT_EQ(credentials_.values.at("deviceId"), device);

    EXPECT_EQ(store->results(), (AIResults{{finding_.id, sampleStored(now_)}}));
    EXPECT_TRUE(store->errors().empty());
    EXPECT_TRUE(store->loading().empty());
    // One resultsChanged signal, carrying the finding id as its first argument.
    ASSERT_EQ(results.count(), 1);
    EXPECT_EQ(results.front().front().toString().toStdString(), finding_.id);
}

TEST_F(AIStoreTest, AStoredPairIsUsedWithoutRegistering) {
    holdKnownDevice(service_, credentials_);
    auto store = this->store();
    ASSERT_TRUE(analyze(*store, finding_));
    EXPECT_EQ(service_.paths(), (Paths{"/v1/analyze"}));
    EXPECT_EQ(service_.requests()[0].header("x-tovra-device"), "dev-1");
    // A complete pair is read in full and nothing is written.
    EXPECT_EQ(credentials_.calls, (Calls{"read deviceId", "read deviceToken"}));
    EXPECT_TRUE(store->results().contains(finding_.id));
}

// Failing reads make the store behave as if the keychain were empty: the same calls as in the
// fresh case, then registration and new writes.
TEST_F(AIStoreTest, AnUnreadableKeychainCountsAsMissing) {
    holdKnownDevice(service_, credentials_);
    credentials_.failReads = true;
    auto store = this->store();
    ASSERT_TRUE(analyze(*store, finding_));
    EXPECT_EQ(service_.paths(), (Paths{"/v1/devices", "/v1/analyze"}));
    EXPECT_EQ(credentials_.calls, (Calls{"read deviceId", "write deviceId", "write deviceToken"}));
    EXPECT_TRUE(store->results().contains(finding_.id));
}

// An id without a token is read in full, then registration writes a new pair over the old id.
TEST_F(AIStoreTest, AnIdWithoutItsTokenRegistersAgainAndReplacesBoth) {
    credentials_.values = {{"deviceId", "dev-old"}};
    auto store = this->store();
    ASSERT_TRUE(analyze(*store, finding_));
    EXPECT_EQ(service_.paths(), (Paths{"/v1/devices", "/v1/analyze"}));
    EXPECT_EQ(credentials_.calls,
              (Calls{"read deviceId", "read deviceToken", "write deviceId", "write deviceToken"}));
    EXPECT_EQ(credentials_.values.at("deviceId"), service_.issuedDevices().front());
}

// Each row scripts one registration answer. Success needs status 201 and a JSON object whose
// deviceId and token are both strings; a token holding CR LF is refused as well. The error text is
// the body's "error" string when there is one, else "HTTP <status>".
TEST_F(AIStoreTest, RegistrationMustAnswer201WithTwoTexts) {
    struct Row {
        int status;
        QByteArray body;
        QString message;
    };
    const Row rows[] = {
        {200, R"({"deviceId":"d","token":"t"})", "HTTP 200"},
        {201, R"({"deviceId":"d","token":7})", "HTTP 201"},
        {201, R"({"deviceId":"d"})", "HTTP 201"},
        {201, R"({"deviceId":"d","token":7,"error":"bad token"})", "bad token"},
        {201, "ok", "HTTP 201"},
        {201, R"({"deviceId":"d","token":"t\r\nx-admin: 1"})", "HTTP 201"},
        {503, R"({"error":"registration closed"})", "registration closed"},
    };
    auto store = this->store();
    for (const auto& row : rows) {
        service_.script("/v1/devices", {row.status, row.body, {}});
        const auto before = service_.requests().size();
        ASSERT_TRUE(analyze(*store, finding_));
        EXPECT_EQ(errorOf(*store, finding_.id), AIError::server(row.message).description())
            << row.body.toStdString();
        // Exactly one request per row, the registration; a failed registration is never followed
        // by an analysis.
        ASSERT_EQ(service_.requests().size(), before + 1);
        EXPECT_EQ(service_.requests().back().path, "/v1/devices");
    }
    // No row got as far as writing a pair.
    EXPECT_TRUE(credentials_.values.empty());
    EXPECT_TRUE(store->results().empty());
}

// Whatever the form of the 401, the store removes the stored pair, registers once and sends again;
// the retry succeeds because the new device's request is unscripted.
TEST_F(AIStoreTest, ARejectedTokenRegistersOnceAndSendsAgain) {
    struct Row {
        const char* name;
        /// Absent: the service does not know the stored device and rejects it by itself.
        std::optional<ScriptedAnswer> rejection;
    };
    const Row rows[] = {
        {"unknown device", std::nullopt},
        {"plain 401", ScriptedAnswer{401, R"({"error":"expired"})", {}}},
        {"401 with a challenge", ScriptedAnswer{401, "", {{"WWW-Authenticate", R"(Bearer realm="tovra")"}}}},
    };
    for (const auto& row : rows) {
        // A fresh fake and fresh credentials per row, so recorded paths and calls start empty.
        FakeAnalysisService service;
        FakeCredentialStore credentials;
        credentials.values = {{"deviceId", "dev-1"}, {"deviceToken", "tok-1"}};
        if (row.rejection) {
            service.knowDevice(QStringLiteral("dev-1"), QStringLiteral("tok-1"));
            service.script("/v1/analyze", *row.rejection);
        }
        auto store = storeFor(service, credentials);
        ASSERT_TRUE(analyze(*store, finding_)) << row.name;
        EXPECT_EQ(service.paths(), (Paths{"/v1/analyze", "/v1/devices", "/v1/analyze"})) << row.name;
        // Both keys are removed before the second read, which finds nothing and leads to
        // registration.
        EXPECT_EQ(credentials.calls,
                  (Calls{"read deviceId", "read deviceToken", "remove deviceId", "remove deviceToken",
                         "read deviceId", "write deviceId", "write deviceToken"}))
            << row.name;
        ASSERT_EQ(service.issuedDevices().size(), 1u) << row.name;
        EXPECT_EQ(service.requests().back().header("x-tovra-device"),
                  service.issuedDevices().front().toUtf8());
        EXPECT_EQ(errorOf(*store, finding_.id), QString()) << row.name;
        EXPECT_TRUE(store->results().contains(finding_.id)) << row.name;
    }
}

// Two scripted 401s: the retry after registering gets the second one, and the store reports it
// instead of registering again.
TEST_F(AIStoreTest, ASecondRejectionIsTheAnswer) {
    holdKnownDevice(service_, credentials_);
    service_.script("/v1/analyze", {401, R"({"error":"token revoked"})", {}});
    service_.script("/v1/analyze", {401, R"({"error":"token revoked"})", {}});
    auto store = this->store();
    ASSERT_TRUE(analyze(*store, finding_));
    EXPECT_EQ(service_.paths(), (Paths{"/v1/analyze", "/v1/devices", "/v1/analyze"}));
    EXPECT_EQ(errorOf(*store, finding_.id), AIError::server(QStringLiteral("token revoked")).description());
    EXPECT_TRUE(store->results().empty());
}

// Consent is checked again after registration. The registration is held, consent is withdrawn,
// then the answer is released, and the store must emit requestWithheld instead of sending the
// analysis.
TEST_F(AIStoreTest, ConsentWithdrawnWhileTheDeviceRegistersHoldsTheRequestBack) {
    struct Row {
        const char* name;
        bool storedDevice;
        Paths sent;
    };
    const Row rows[] = {
        {"first registration", false, {"/v1/devices"}},
        // The stored device is unknown to the service: its 401 brings a registration and a second send.
        {"registration after a rejection", true, {"/v1/analyze", "/v1/devices"}},
    };
    for (const auto& row : rows) {
        FakeAnalysisService service;
        FakeCredentialStore credentials;
        if (row.storedDevice) {
            credentials.values = {{"deviceId", "dev-1"}, {"deviceToken", "tok-1"}};
        }
        // Keeps /v1/devices requests unanswered until release(), so consent can change while the
        // registration is in flight.
        service.hold("/v1/devices");
        consent_ = true;
        auto store = storeFor(service, credentials);
        QSignalSpy withheld(store.get(), &AIStore::requestWithheld);
        store->analyze(finding_, payloadFor(finding_));
        // Consent is withdrawn only once the registration has reached the fake.
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() == 1; }, kWaitMs)) << row.name;
        consent_ = false;
        service.release();

        ASSERT_TRUE(withheld.wait(kWaitMs)) << row.name;
        EXPECT_EQ(withheld.front().front().toString().toStdString(), finding_.id) << row.name;
        // A withheld request is neither loading nor an error.
        EXPECT_TRUE(store->loading().empty()) << row.name;
        EXPECT_TRUE(store->errors().empty()) << row.name;
        QTest::qWait(50);
        // The sent paths stop at the registration; no analysis follows it.
        EXPECT_EQ(service.paths(), row.sent) << row.name;
    }
}

// Without consent the store sends no request and touches no credential, and it signals
// requestWithheld once.
TEST_F(AIStoreTest, WithoutConsentNothingIsSentAtAll) {
    consent_ = false;
    auto store = this->store();
    QSignalSpy withheld(store.get(), &AIStore::requestWithheld);
    ASSERT_TRUE(analyze(*store, finding_));
    EXPECT_EQ(withheld.count(), 1);
    QTest::qWait(50);
    EXPECT_TRUE(service_.requests().empty());
    EXPECT_TRUE(credentials_.calls.empty());
}

// A 302 that points at a second fake is reported as a server error "HTTP 302", and the second fake
// receives nothing.
TEST_F(AIStoreTest, ARedirectIsNotFollowed) {
    FakeAnalysisService elsewhere;
    holdKnownDevice(service_, credentials_);
    service_.script("/v1/analyze", {302, "", {{"Location", elsewhere.baseURL("/v1/analyze").toUtf8()}}});
    auto store = this->store();
    ASSERT_TRUE(analyze(*store, finding_));
    EXPECT_EQ(errorOf(*store, finding_.id), AIError::server(QStringLiteral("HTTP 302")).description());
    // Leaves time for any followed request to arrive before checking.
    QTest::qWait(100);
    EXPECT_TRUE(elsewhere.requests().empty());
    EXPECT_EQ(service_.paths(), (Paths{"/v1/analyze"}));
}

TEST_F(AIStoreTest, ARefusedConnectionIsANetworkErrorAndSilenceATimeOut) {
    // Listening on port 0 and then closing yields a local port that refuses connections.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString refused = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    auto refusing = storeAt(refused, credentials_);
    ASSERT_TRUE(analyze(*refusing, finding_));
    const QString refusal = errorOf(*refusing, finding_.id);
    // A refusal must be a network error with detail after the shared prefix.
    EXPECT_TRUE(refusal.startsWith(networkPrefix()) && refusal.size() > networkPrefix().size())
        << refusal.toStdString();

    // A registration that never answers, with a 200 ms timeout, must end as a time-out well under
    // 5 s.
    service_.script("/v1/devices", ScriptedAnswer::hanging());
    auto waiting = store(200ms);
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(analyze(*waiting, finding_));
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(service_.paths(), (Paths{"/v1/devices"}));
    EXPECT_EQ(errorOf(*waiting, finding_.id), timeoutText());
    EXPECT_TRUE(waiting->results().empty());
}

// The status and part of the body arrive, then nothing more. The 300 ms timeout still applies
// after the status, for registration, a success and an error answer alike.
TEST_F(AIStoreTest, ATransferThatStallsAfterTheStatusIsATimeOut) {
    struct Row {
        const char* name;
        QByteArray path;
        ScriptedAnswer answer;
    };
    const Row rows[] = {
        {"registration", "/v1/devices", ScriptedAnswer::stalling(201, R"({"deviceId":"d",)")},
        {"analysis", "/v1/analyze", ScriptedAnswer::stalling(200, R"({"analysis":{"summary":)")},
        {"failed analysis", "/v1/analyze", ScriptedAnswer::stalling(500, R"({"error":"over)")},
    };
    for (const auto& row : rows) {
        FakeAnalysisService service;
        FakeCredentialStore credentials;
        // Only the analysis rows need a known device; the registration row starts with empty
        // credentials.
        if (row.path == "/v1/analyze") {
            holdKnownDevice(service, credentials);
        }
        service.script(row.path, row.answer);
        auto store = storeFor(service, credentials, 300ms);
        ASSERT_TRUE(analyze(*store, finding_)) << row.name;
        EXPECT_EQ(service.paths().back(), row.path) << row.name;
        EXPECT_EQ(errorOf(*store, finding_.id), timeoutText()) << row.name;
        EXPECT_TRUE(store->results().empty()) << row.name;
    }
}

// A byte every 20 ms keeps the 5 s inactivity limit from firing, so the 400 ms deadline ends the
// transfer: at least 300 ms (slack below 400) and under 5 s.
TEST_F(AIStoreTest, AnAnswerThatTricklesInEndsAtTheDeadline) {
    holdKnownDevice(service_, credentials_);
    // A byte every 20 ms keeps the transfer busy: only the deadline ends it.
    service_.script("/v1/analyze", ScriptedAnswer::dripping(200, 20ms));
    AIStore store(
        serviceAt(service_.baseURL()), credentials_, resultsPath_, [this] { return now_; },
        [] { return true; }, AIClient::Timeouts{.inactivity = 5s, .deadline = 400ms});
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(analyze(store, finding_));
    EXPECT_GE(timer.elapsed(), 300);
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(errorOf(store, finding_.id), timeoutText());
    EXPECT_TRUE(store.results().empty());
}

TEST_F(AIStoreTest, LongTextsAreCutWhenTheyArriveAndWhenTheyAreLoaded) {
    holdKnownDevice(service_, credentials_);
    AIAnalysis huge = test::sampleAnalysis();
    huge.summary = std::string(1'000'000, 'w');  // one word of a megabyte
    huge.purpose = std::string(20'000, 'p');
    service_.script("/v1/analyze", {200, test::answerBody(huge), {}});
    auto store = this->store();
    ASSERT_TRUE(analyze(*store, finding_));
    ASSERT_TRUE(store->results().contains(finding_.id)) << errorOf(*store, finding_.id).toStdString();
    const AIAnalysis& kept = store->results().at(finding_.id).analysis;
    // The summary is cut to 3999 characters plus an ellipsis and the purpose to 999 plus one; the
    // short ifDeleted is kept whole.
    EXPECT_EQ(kept.summary, std::string(3999, 'w') + "\u2026");
    EXPECT_EQ(kept.purpose, std::string(999, 'p') + "\u2026");
    EXPECT_EQ(kept.ifDeleted, huge.ifDeleted);

    // A megabyte of error text.
    service_.script("/v1/analyze", {500, test::errorBody(std::string(1'000'000, 'e')), {}});
    ASSERT_TRUE(analyze(*store, finding_));
    // Error text from the body is cut the same way: 999 characters plus an ellipsis.
    EXPECT_EQ(errorOf(*store, finding_.id),
              AIError::server(QString(999, QLatin1Char('e')) + QChar(0x2026)).description());

    // A results file an earlier build wrote with the whole word.
    const StoredAnalysis stored{huge, "en", now_, now_};
    // A file holding the full-length text is cut again when a new store loads it.
    test::writeFile(resultsPath_, json::Json{{"other", json::encode(stored)}}.dump());
    auto relaunched = this->store();
    ASSERT_TRUE(relaunched->results().contains("other"));
    EXPECT_EQ(relaunched->results().at("other").analysis.summary, std::string(3999, 'w') + "\u2026");
}

// A lone 0xff byte is not valid UTF-8, so the payload cannot be encoded: the store reports
// unencodable at once, never enters loading and sends nothing.
TEST_F(AIStoreTest, ABodyThatCannotBeEncodedIsNotSent) {
    holdKnownDevice(service_, credentials_);
    auto store = this->store();
    AIPayload payload = payloadFor(finding_);
    payload.title = "\xff";
    QSignalSpy loading(store.get(), &AIStore::loadingChanged);
    store->analyze(finding_, payload);
    EXPECT_EQ(errorOf(*store, finding_.id), AIError::unencodable().description());
    EXPECT_EQ(loading.count(), 0);
    QTest::qWait(50);
    EXPECT_TRUE(service_.requests().empty());
}

TEST_F(AIStoreTest, TLSThatCannotBeTrustedIsANetworkError) {
    const auto identity = test::makeSelfSignedIdentity();
    QSslServer server;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(identity.certificate);
    configuration.setPrivateKey(identity.key);
    server.setSslConfiguration(configuration);
    bool handshakeStarted = false;
    // Shows that the client got as far as TLS before failing, so the error comes from certificate
    // trust and not from the connection.
    QObject::connect(&server, &QSslServer::startedEncryptionHandshake, [&] { handshakeStarted = true; });
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));

    holdKnownDevice(service_, credentials_);
    auto store = storeAt(QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort()), credentials_);
    ASSERT_TRUE(analyze(*store, finding_));
    EXPECT_TRUE(handshakeStarted);
    const QString error = errorOf(*store, finding_.id);
    EXPECT_TRUE(error.startsWith(networkPrefix()) && error.size() > networkPrefix().size())
        << error.toStdString();
    EXPECT_TRUE(store->results().empty());
}

// Writes fail, so each request registers anew yet still uses the pair it has just received: two
// registrations, two results and no errors.
TEST_F(AIStoreTest, AFailedKeychainWriteServesThisRequestAndTheNextRegistersAgain) {
    credentials_.failWrites = true;
    auto store = this->store();
    const Finding other = findingWithID("node:/home/al/site/node_modules");
    ASSERT_TRUE(analyze(*store, finding_));
    ASSERT_TRUE(analyze(*store, other));
    EXPECT_EQ(service_.paths(), (Paths{"/v1/devices", "/v1/analyze", "/v1/devices", "/v1/analyze"}));
    EXPECT_EQ(service_.issuedDevices().size(), 2u);
    EXPECT_EQ(store->results().size(), 2u);
    EXPECT_TRUE(store->errors().empty());
}

// After a success, each failed answer sets an error but leaves the stored result as it was. The
// text is the JSON "error" field, else "HTTP <status>" for an empty or non-JSON body.
TEST_F(AIStoreTest, AFailedAnswerKeepsTheEarlierExplanation) {
    holdKnownDevice(service_, credentials_);
    auto store = this->store();
    ASSERT_TRUE(analyze(*store, finding_));
    struct Row {
        int status;
        QByteArray body;
        QString message;
    };
    const Row rows[] = {
        {500, R"({"error":"model overloaded"})", "model overloaded"},
        {500, "", "HTTP 500"},
        {429, "<html>busy</html>", "HTTP 429"},
    };
    for (const auto& row : rows) {
        service_.script("/v1/analyze", {row.status, row.body, {}});
        ASSERT_TRUE(analyze(*store, finding_));
        EXPECT_EQ(errorOf(*store, finding_.id), AIError::server(row.message).description())
            << row.body.toStdString();
        EXPECT_EQ(store->results(), (AIResults{{finding_.id, sampleStored(now_)}}));
    }
}

// Each body must be rejected as invalidResponse: not an object, analysis missing or of the wrong
// type, a field missing, a field of the wrong type, or a body over the size limit.
TEST_F(AIStoreTest, AnUnusableAnswerIsAnInvalidResponse) {
    json::Json withoutConfidence = json::encode(test::sampleAnalysis());
    withoutConfidence.erase("confidence");
    json::Json numericSummary = json::encode(test::sampleAnalysis());
    numericSummary["summary"] = 4;
    json::Json padded = {{"analysis", json::encode(test::sampleAnalysis())},
                         {"padding", std::string(AIClient::kMaxAnswerBytes, 'x')}};
    const QByteArray bodies[] = {
        "not json",
        "[]",
        "{}",
        R"({"analysis":"text"})",
        R"({"analysis":5})",
        R"({"analysis":[]})",
        R"({"analysis":null})",
        QByteArray::fromStdString(json::Json{{"analysis", withoutConfidence}}.dump()),
        QByteArray::fromStdString(json::Json{{"analysis", numericSummary}}.dump()),
        QByteArray::fromStdString(padded.dump()),  // would decode, but is over the answer limit
    };
    holdKnownDevice(service_, credentials_);
    auto store = this->store();
    for (const auto& body : bodies) {
        service_.script("/v1/analyze", {200, body, {}});
        ASSERT_TRUE(analyze(*store, finding_));
        EXPECT_EQ(errorOf(*store, finding_.id), AIError::invalidResponse().description())
            << body.left(60).toStdString();
    }
    EXPECT_TRUE(store->results().empty());
}

// The first analysis ends in an error. The second one adds the finding to loading and clears its
// old error before analyze() returns, one signal each; the hanging answer then times out after 1
// s, firing each signal once more.
TEST_F(AIStoreTest, WhileARequestIsInFlight) {
    holdKnownDevice(service_, credentials_);
    service_.script("/v1/analyze", {500, R"({"error":"down"})", {}});
    service_.script("/v1/analyze", ScriptedAnswer::hanging());
    auto store = this->store(1s);
    ASSERT_TRUE(analyze(*store, finding_));
    ASSERT_FALSE(errorOf(*store, finding_.id).isEmpty());

    QSignalSpy loading(store.get(), &AIStore::loadingChanged);
    QSignalSpy errors(store.get(), &AIStore::errorsChanged);
    store->analyze(finding_, payloadFor(finding_));
    EXPECT_TRUE(store->loading().contains(finding_.id));
    EXPECT_FALSE(store->errors().contains(finding_.id));
    EXPECT_EQ(loading.count(), 1);
    EXPECT_EQ(errors.count(), 1);
    // The request has reached the fake, yet the finding stays in loading until an answer or
    // time-out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service_.requests().size() == 2; }, kWaitMs));
    EXPECT_TRUE(store->loading().contains(finding_.id));

    ASSERT_TRUE(QTest::qWaitFor([&] { return store->loading().empty(); }, kWaitMs));
    EXPECT_EQ(errorOf(*store, finding_.id), timeoutText());
    EXPECT_EQ(loading.count(), 2);
    EXPECT_EQ(errors.count(), 2);
    EXPECT_EQ(loading.back().front().toString().toStdString(), finding_.id);
}

// finding_ is analyzed again an hour later and its entry takes the new time; other's failed second
// analysis keeps the earlier entry. Errors are not written to the file, so the relaunched store
// shows none.
TEST_F(AIStoreTest, ExplanationsSurviveARelaunchAndANewOneReplacesTheOld) {
    holdKnownDevice(service_, credentials_);
    const Finding other = findingWithID("node:/home/al/site/node_modules");
    {
        auto store = this->store();
        ASSERT_TRUE(analyze(*store, finding_));
        ASSERT_TRUE(analyze(*store, other));
        now_ += 1h;
        ASSERT_TRUE(analyze(*store, finding_));
        service_.script("/v1/analyze", {500, "", {}});
        ASSERT_TRUE(analyze(*store, other));
        ASSERT_EQ(store->errors().size(), 1u);
    }
    // other was stored before now_ advanced, hence now_ - 1h.
    const AIResults expected{{finding_.id, sampleStored(now_)}, {other.id, sampleStored(now_ - 1h)}};
    EXPECT_EQ(AIResultsStore(resultsPath_).load(), expected);

    auto relaunched = store();
    EXPECT_EQ(relaunched->results(), expected);
    EXPECT_TRUE(relaunched->errors().empty());
    EXPECT_TRUE(relaunched->loading().empty());
}

// Constructing a store leaves the file untouched; start() sets an unreadable file aside. A store
// that was never started loads the file when a request comes, so the new result is written next to
// the old one.
TEST_F(AIStoreTest, MadeItTouchesNoFileUntilStartedAndARequestStartsItFirst) {
    json::Json bad = json::encode(sampleStored(now_));
    bad.erase("measuredAt");
    const std::string unreadable = json::Json{{"other", bad}}.dump(2);
    test::writeFile(resultsPath_, unreadable);
    AIStore made(
        serviceAt(service_.baseURL()), credentials_, resultsPath_, [this] { return now_; },
        [] { return true; });
    EXPECT_EQ(test::readFile(resultsPath_), unreadable);
    EXPECT_FALSE(made.keptAside());
    made.start();
    ASSERT_TRUE(made.keptAside());
    // Setting the file aside moves it, so no results file is left at the path.
    EXPECT_FALSE(std::filesystem::exists(resultsPath_));
    EXPECT_EQ(test::readFile(*made.keptAside()), unreadable);

    // A request to a store nobody started reads the stored explanations before it writes any.
    const AIResults stored{{"other", sampleStored(now_)}};
    test::writeFile(resultsPath_, json::encode(stored).dump());
    holdKnownDevice(service_, credentials_);
    AIStore unstarted(
        serviceAt(service_.baseURL()), credentials_, resultsPath_, [this] { return now_; },
        [] { return true; });
    // Before any request the unstarted store has loaded nothing.
    EXPECT_TRUE(unstarted.results().empty());
    ASSERT_TRUE(analyze(unstarted, finding_));
    const AIResults both{{"other", sampleStored(now_)}, {finding_.id, sampleStored(now_)}};
    EXPECT_EQ(unstarted.results(), both);
    EXPECT_EQ(AIResultsStore(resultsPath_).load(), both);
}

// The set-aside copy is named after the results file plus ".unreadable-" and a suffix. Exactly one
// such copy must exist after a later write, holding the original bytes, and the new file must hold
// just what the store holds.
TEST_F(AIStoreTest, AnUnreadableResultsFileIsKeptAside) {
    // One entry without its "measuredAt" spoils the whole file.
    json::Json bad = json::encode(sampleStored(now_));
    bad.erase("measuredAt");
    const std::string unreadable = json::Json{{"other", bad}}.dump(2);
    test::writeFile(resultsPath_, unreadable);
    holdKnownDevice(service_, credentials_);
    auto store = this->store();
    EXPECT_TRUE(store->results().empty());
    // Kept aside at once, so that the user can be told where it lies.
    ASSERT_TRUE(store->keptAside());
    EXPECT_EQ(test::readFile(*store->keptAside()), unreadable);
    EXPECT_FALSE(std::filesystem::exists(resultsPath_));
    ASSERT_TRUE(analyze(*store, finding_));

    std::vector<std::string> aside;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        if (entry.path().filename().string().starts_with(std::string(kAIResultsFileName) + ".unreadable-")) {
            aside.push_back(entry.path().string());
        }
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(test::readFile(aside.front()), unreadable);
    EXPECT_EQ(AIResultsStore(resultsPath_).load(), store->results());
}

}  // namespace
}  // namespace tovra::app
