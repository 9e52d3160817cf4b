/*
 * Tests the check for a signed update feed, and the version comparison and parsing behind it.
 * SigningKey makes an Ed25519 pair with OpenSSL, so a test can sign feed bytes the way the ".sig"
 * file holds them and give the controller the matching base64 public key through AppInfo. Most
 * tests serve the feed and its signature from a scripted local HTTP server. The stall tests use a
 * bare QTcpServer instead. Each test calls checkForUpdates and waits on changed until canCheck is
 * true again. It then reads availableUpdate and lastFailure. The two UpdateFeed tables run without
 * any network.
 */
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <memory>

#include "app/platform/FeedUpdateController.hpp"
#include "app/platform/UpdateFeed.hpp"
#include "app/support/ScriptedHttpServer.hpp"
#include "support/TestSupport.hpp"

namespace tovra::app {
namespace {

using test::ScriptedAnswer;

/// An Ed25519 key pair made for the test.
class SigningKey {
public:
    // The unique_ptr frees the generated key with EVP_PKEY_free.
    SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {}

    /// The public key as the build holds it: base64 of its 32 raw bytes.
    [[nodiscard]] QString publicKey() const {
        // An Ed25519 public key is 32 bytes; OpenSSL writes its real length back through length,
        // and left() trims to it.
        QByteArray raw(32, '\0');
        size_t length = static_cast<size_t>(raw.size());
        EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(raw.data()), &length);
        return QString::fromLatin1(raw.left(static_cast<qsizetype>(length)).toBase64());
    }

    /// The base64 signature of `bytes`, as the ".sig" file holds it.
    [[nodiscard]] QByteArray sign(const QByteArray& bytes) const {
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                              &EVP_MD_CTX_free);
        // An Ed25519 signature is 64 bytes.
        QByteArray signature(64, '\0');
        size_t length = static_cast<size_t>(signature.size());
        // No digest is named, because Ed25519 signs the whole message in the single EVP_DigestSign
        // call.
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get());
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(bytes.constData()),
                       static_cast<size_t>(bytes.size()));
        // The trailing newline means the controller must accept a line break after the base64.
        return signature.toBase64() + "\n";
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

// The values are pasted in without JSON escaping, so callers pass plain text with no quotes or
// backslashes.
QByteArray feedText(const char* version, const char* url) {
    return QByteArray(R"({"version": ")") + version + R"(", "downloadURL": ")" + url +
           R"(", "notes": {"en": "Faster scans.", "tr": "Daha hızlı taramalar."}})";
}

class FeedUpdateControllerTest : public ::testing::Test {
protected:
    [[nodiscard]] AppInfo info(const QString& feedURL) const {
        AppInfo info;
        info.updateFeedURL = feedURL;
        info.updatePublicKey = key.publicKey();
        // The installed version that every feed version is compared against.
        info.version = QStringLiteral("1.2.0");
        return info;
    }

    /// One check; false when it did not end in time.
    [[nodiscard]] static bool check(FeedUpdateController& controller) {
        // The spy exists before the call so an early changed signal is not missed; the loop waits
        // again because changed can fire more than once before canCheck returns true.
        QSignalSpy changed(&controller, &UpdateController::changed);
        controller.checkForUpdates();
        while (!controller.canCheck()) {
            if (!changed.wait(10'000)) {
                return false;
            }
        }
        return true;
    }

    SigningKey key;
    test::ScriptedHttpServer server;
    test::TempDir data;
};

TEST_F(FeedUpdateControllerTest, ANewerSignedFeedIsOffered) {
    const QByteArray feed = feedText("1.10.0", "https://tovra.example/download");
    server.serve("/feed.json", {200, feed, {}});
    server.serve("/feed.json.sig", {200, key.sign(feed), {}});
    FeedUpdateController controller(info(server.baseURL("/feed.json")), data.path());
    QSignalSpy changed(&controller, &UpdateController::changed);
    QSignalSpy finished(&controller, &UpdateController::checkFinished);

    controller.checkForUpdates();
    // The first call starts a check; the second, made while it runs, must change nothing, as the
    // single checkFinished and the two requests show.
    EXPECT_FALSE(controller.canCheck());
    controller.checkForUpdates();  // one check at a time
    while (!controller.canCheck()) {
        ASSERT_TRUE(changed.wait(10'000));
    }
    EXPECT_EQ(finished.count(), 1);

    // 1.10.0 is newer than 1.2.0 because the parts compare as numbers (10 > 2), not as text.
    ASSERT_TRUE(controller.availableUpdate().has_value());
    EXPECT_EQ(
        *controller.availableUpdate(),
        (AvailableUpdate{QStringLiteral("1.10.0"), QUrl(QStringLiteral("https://tovra.example/download")),
                         QStringLiteral("Faster scans."), QStringLiteral("Daha hızlı taramalar.")}));
    EXPECT_EQ(controller.lastFailure(), std::nullopt);
    // The feed is fetched before its signature, and each is fetched once.
    EXPECT_EQ(server.paths(), (std::vector<QByteArray>{"/feed.json", "/feed.json.sig"}));
}

TEST_F(FeedUpdateControllerTest, AnythingUntrustworthyOrNotNewerOffersNothing) {
    const QByteArray good = feedText("2.0.0", "https://tovra.example/download");
    QByteArray tampered = good;
    // The version is changed after the good bytes were signed, so the signature no longer matches.
    tampered.replace("2.0.0", "3.0.0");
    const SigningKey otherKey;
    // Padded by kMaxDownloadBytes spaces so it is over the size cap even though it is signed
    // correctly.
    const QByteArray oversized = feedText("2.0.0", "https://tovra.example/download") +
                                 QByteArray(FeedUpdateController::kMaxDownloadBytes, ' ');
    struct Row {
        const char* name;
        ScriptedAnswer feed;
        ScriptedAnswer signature;
        /// The feed answered every time: a failure is its answer refused, never the connection.
        std::optional<UpdateFailure> failure;
    };
    // The last two rows expect no failure: version 1.2 equals 1.2.0 and 1.1.9 is older, so there
    // is simply nothing to offer.
    constexpr auto rejected = UpdateFailure::rejected;
    const Row rows[] = {
        {"tampered byte", {200, tampered, {}}, {200, key.sign(good), {}}, rejected},
        {"wrong key", {200, good, {}}, {200, otherKey.sign(good), {}}, rejected},
        {"no signature", {200, good, {}}, {404, "", {}}, rejected},
        {"garbled signature", {200, good, {}}, {200, "not base64!", {}}, rejected},
        {"http download",
         {200, feedText("2.0.0", "http://tovra.example/download"), {}},
         {200, key.sign(feedText("2.0.0", "http://tovra.example/download")), {}},
         rejected},
        {"oversized", {200, oversized, {}}, {200, key.sign(oversized), {}}, rejected},
        {"not a version",
         {200, feedText("2.0.0-beta", "https://a.example"), {}},
         {200, key.sign(feedText("2.0.0-beta", "https://a.example")), {}},
         rejected},
        {"no feed", {500, "", {}}, {200, key.sign(good), {}}, rejected},
        {"sent to another scheme",
         {302, "", {{"Location", "ftp://127.0.0.1/feed.json"}}},
         {200, key.sign(good), {}},
         rejected},
        {"same version",
         {200, feedText("1.2", "https://a.example"), {}},
         {200, key.sign(feedText("1.2", "https://a.example")), {}},
         std::nullopt},
        {"older version",
         {200, feedText("1.1.9", "https://a.example"), {}},
         {200, key.sign(feedText("1.1.9", "https://a.example")), {}},
         std::nullopt},
    };
    for (const auto& row : rows) {
        // A fresh server for each row keeps its request paths apart from the other rows.
        test::ScriptedHttpServer rowServer;
        rowServer.serve("/feed.json", row.feed);
        rowServer.serve("/feed.json.sig", row.signature);
        FeedUpdateController controller(info(rowServer.baseURL("/feed.json")), data.path());
        ASSERT_TRUE(check(controller)) << row.name;
        EXPECT_EQ(controller.availableUpdate(), std::nullopt) << row.name;
        EXPECT_EQ(controller.lastFailure(), row.failure) << row.name;
    }
}

TEST_F(FeedUpdateControllerTest, AFeedThatCannotBeReachedIsToldApartFromOneThatRefuses) {
    QTcpServer closed;
    // Port 0 gets a free port; closing the server leaves nothing listening there, so the
    // connection is refused and the check should report it as unreachable.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString nobody = QStringLiteral("http://127.0.0.1:%1/feed.json").arg(closed.serverPort());
    closed.close();
    // A 503 is still an answer from the server, so it counts as rejected rather than unreachable.
    server.serve("/feed.json", {503, "", {}});
    const struct {
        QString feed;
        UpdateFailure failure;
    } rows[] = {
        {nobody, UpdateFailure::unreachable},
        {server.baseURL("/feed.json"), UpdateFailure::rejected},
    };
    for (const auto& row : rows) {
        FeedUpdateController controller(info(row.feed), data.path());
        ASSERT_TRUE(check(controller)) << row.feed.toStdString();
        EXPECT_EQ(controller.lastFailure(), row.failure) << row.feed.toStdString();
        EXPECT_EQ(controller.availableUpdate(), std::nullopt);
    }
}

// A feed that takes the connection and then stalls, before its answer or halfway through it, has not
// answered in time: neither unreachable nor a refused answer.
TEST_F(FeedUpdateControllerTest, AFeedThatAcceptsAndThenSendsNothingTimesOut) {
    for (const QByteArray& sent :
         {QByteArray(), QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{")}) {
        QTcpServer stalling;
        ASSERT_TRUE(stalling.listen(QHostAddress::LocalHost, 0));
        int accepted = 0;
        // Takes every pending connection; each socket is left open and unanswered for the rest of
        // the row.
        QObject::connect(&stalling, &QTcpServer::newConnection, &stalling, [&] {
            while (QTcpSocket* socket = stalling.nextPendingConnection()) {
                ++accepted;
                socket->write(sent);  // and then nothing; the socket stays open with the server
            }
        });
        FeedUpdateController controller(
            info(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(stalling.serverPort())), data.path(),
            std::chrono::milliseconds(200));
        ASSERT_TRUE(check(controller)) << sent.size();
        // Exactly one connection: the timed-out fetch is not retried.
        EXPECT_EQ(accepted, 1) << sent.size();
        EXPECT_EQ(controller.lastFailure(), UpdateFailure::timedOut) << sent.size();
        EXPECT_EQ(controller.availableUpdate(), std::nullopt);
    }
}

// A byte every 100 ms keeps a transfer with a 300 ms time-out busy for ever: the deadline of each
// fetch, the feed's and the signature's, ends the check all the same.
TEST_F(FeedUpdateControllerTest, AFeedOrSignatureThatTricklesInEndsAtItsDeadline) {
    using namespace std::chrono_literals;
    const QByteArray feed = feedText("2.0.0", "https://tovra.example/download");
    const struct {
        const char* name;
        ScriptedAnswer feed;
        ScriptedAnswer signature;
        std::vector<QByteArray> paths;
    } rows[] = {
        {"feed", ScriptedAnswer::dripping(200, 100ms), {200, key.sign(feed), {}}, {"/feed.json"}},
        {"signature",
         {200, feed, {}},
         ScriptedAnswer::dripping(200, 100ms),
         {"/feed.json", "/feed.json.sig"}},
    };
    for (const auto& row : rows) {
        test::ScriptedHttpServer dripping;
        dripping.serve("/feed.json", row.feed);
        dripping.serve("/feed.json.sig", row.signature);
        // The transfer's own time-out is 300 ms, and each dripped byte arrives well within it.
        FeedUpdateController controller(info(dripping.baseURL("/feed.json")), data.path(), 300ms);
        QElapsedTimer timer;
        timer.start();
        controller.checkForUpdates();
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller.canCheck(); }, 6'000)) << row.name;
        // The check must not end before its 300 ms deadline.
        EXPECT_GE(timer.elapsed(), 300) << row.name;
        // In the feed row the signature is never asked for, because the check ends with the feed.
        EXPECT_EQ(dripping.paths(), row.paths) << row.name;
        EXPECT_EQ(controller.lastFailure(), UpdateFailure::timedOut) << row.name;
        EXPECT_EQ(controller.availableUpdate(), std::nullopt) << row.name;
    }
}

TEST_F(FeedUpdateControllerTest, AFeedThatIsNeitherHttpsNorLocalIsNeverFetched) {
    FeedUpdateController controller(info(QStringLiteral("http://tovra.example/feed.json")), data.path());
    ASSERT_TRUE(check(controller));
    EXPECT_EQ(controller.lastFailure(), UpdateFailure::rejected);
    EXPECT_EQ(controller.availableUpdate(), std::nullopt);
}

TEST_F(FeedUpdateControllerTest, AutomaticChecksAreOffUntilSwitchedOnAndTheSwitchIsKept) {
    const QByteArray feed = feedText("2.0.0", "https://tovra.example/download");
    server.serve("/feed.json", {200, feed, {}});
    server.serve("/feed.json.sig", {200, key.sign(feed), {}});
    {
        FeedUpdateController controller(info(server.baseURL("/feed.json")), data.path());
        EXPECT_FALSE(controller.automaticallyChecks());
        QSignalSpy changed(&controller, &UpdateController::changed);
        // The switch alone sends exactly one changed.
        controller.setAutomaticallyChecks(true);
        EXPECT_TRUE(controller.automaticallyChecks());
        EXPECT_EQ(changed.count(), 1);
    }
    // Switching on sent no request while that controller was alive.
    EXPECT_TRUE(server.requests().empty());

    // The next start checks by itself.
    FeedUpdateController restarted(info(server.baseURL("/feed.json")), data.path());
    EXPECT_TRUE(restarted.automaticallyChecks());
    QSignalSpy changed(&restarted, &UpdateController::changed);
    while (!restarted.availableUpdate()) {
        ASSERT_TRUE(changed.wait(10'000));
    }
    // No checkForUpdates call was made, so this update comes from the automatic check.
    EXPECT_EQ(restarted.availableUpdate()->version, QStringLiteral("2.0.0"));
}

// The rows expect missing trailing parts to count as zero, parts to compare as numbers, and no
// order at all for a negative or empty part, an empty string, a prefix, trailing space, or a part
// as long as 1234567890.
TEST(UpdateFeed, VersionsCompareByNumberedParts) {
    struct Row {
        const char* a;
        const char* b;
        std::optional<int> order;
    };
    const Row rows[] = {
        {"1.10.0", "1.9.9", 1},
        {"1.2", "1.2.0", 0},
        {"2", "10", -1},
        {"1.0.0.1", "1.0", 1},
        {"1.-1", "1.0", std::nullopt},
        {"1..2", "1", std::nullopt},
        {"", "1", std::nullopt},
        {"v1", "1", std::nullopt},
        {"1.0 ", "1", std::nullopt},
        {"1234567890", "1", std::nullopt},
    };
    for (const auto& row : rows) {
        const auto order =
            UpdateFeed::compareVersions(QString::fromLatin1(row.a), QString::fromLatin1(row.b));
        EXPECT_EQ(order.has_value(), row.order.has_value()) << row.a << " " << row.b;
        if (order && row.order) {
            // Only the sign of the order is checked, reduced to -1, 0 or 1.
            EXPECT_EQ(*order < 0 ? -1 : (*order > 0 ? 1 : 0), *row.order) << row.a << " " << row.b;
        }
    }
}

TEST(UpdateFeed, OnlyAnHttpsDownloadWithAHostAndAVersionParse) {
    struct Row {
        QByteArray feed;
        bool parses;
    };
    // A download URL must have a lowercase https scheme and a host; the version must be a string;
    // notes must be an object if present; the top level must be an object.
    const Row rows[] = {
        {R"({"version": "1.0", "downloadURL": "https://a.example/x"})", true},
        {R"({"version": "1.0", "downloadURL": "https://a.example/x", "notes": {"en": "E"}})", true},
        {R"({"version": "1.0", "downloadURL": "HTTPS://a.example/x"})", false},
        {R"({"version": "1.0", "downloadURL": "https:///x"})", false},
        {R"x({"version": "1.0", "downloadURL": "javascript:alert(1)"})x", false},
        {R"({"version": 1, "downloadURL": "https://a.example/x"})", false},
        {R"({"downloadURL": "https://a.example/x"})", false},
        {R"({"version": "1.0", "downloadURL": "https://a.example/x", "notes": "text"})", false},
        {R"([1, 2])", false},
        {"", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(UpdateFeed::parse(row.feed).has_value(), row.parses) << row.feed.toStdString();
    }
}

}  // namespace
}  // namespace tovra::app
