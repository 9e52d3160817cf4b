// Runs under tests/app/platform/keychain/with-keyring, which gives each suite a fresh HOME and a
// private session bus: "secretService" with an unlocked gnome-keyring, "noService" with none.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "app/platform/SecretServiceCredentialStore.hpp"

namespace tovra::app {
namespace {

// Each helper below spins the event loop for up to 20 000 ms, waiting for the store's callback
// before it records a failure.
constexpr int kWaitMs = 20000;

/// Why the environment is not usable, or absent when it is.
std::optional<std::string> unusableEnvironment() {
    // The with-keyring runner sets this variable, so when it is unset the suites skip instead of
    // failing against whatever bus the machine has.
    const char* status = std::getenv("TOVRA_TEST_KEYRING");
    if (status == nullptr) {
        return "not started by with-keyring";
    }
    // Any value other than "ready" becomes the skip reason as it stands.
    if (std::string(status) != "ready") {
        return status;
    }
    return std::nullopt;
}

// Turns the store's callback-style read into a blocking call by polling until the callback sets
// `done`; a missing account or a timed-out wait both return std::nullopt.
std::optional<QString> readBack(CredentialStore& store, const QString& account) {
    // The callback captures these locals by reference, so the helper must not return before the
    // callback has run or the wait has given up.
    QObject context;
    bool done = false;
    std::optional<QString> value;
    store.read(account, context, [&](std::optional<QString> read) {
        value = std::move(read);
        done = true;
    });
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, kWaitMs)) << "read did not finish";
    return value;
}

// An empty optional tells "no callback yet" apart from a callback reporting false; a timeout
// returns false.
bool writeValue(CredentialStore& store, const QString& account, const QString& value) {
    QObject context;
    std::optional<bool> stored;
    store.write(account, value, context, [&](bool kept) { stored = kept; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored.has_value(); }, kWaitMs)) << "write did not finish";
    return stored.value_or(false);
}

// The remove callback carries no result, so this helper only waits for it to be called.
void removeValue(CredentialStore& store, const QString& account) {
    QObject context;
    bool done = false;
    store.remove(account, context, [&] { done = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, kWaitMs)) << "remove did not finish";
}

/// Files under HOME whose contents hold `secret`.
QStringList filesHolding(const QByteArray& secret) {
    // Walks every file under HOME, hidden and system ones included, through all subfolders, and
    // skips any it cannot open; this finds a secret left behind in plain text.
    QStringList found;
    QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret)) {
            found << file.fileName();
        }
    }
    return found;
}

TEST(secretService, SecretsLiveInTheKeyringOnly) {
    if (const auto reason = unusableEnvironment()) {
        GTEST_SKIP() << *reason;
    }
    const QString secret = QStringLiteral("token-5f1c");
    {
        // Scoped so that this object is destroyed before `reopened` is built.
        SecretServiceCredentialStore store;
        ASSERT_TRUE(writeValue(store, QStringLiteral("deviceToken"), secret));
        EXPECT_EQ(readBack(store, QStringLiteral("deviceToken")), secret);
        // An account that was never written reads back as std::nullopt.
        EXPECT_EQ(readBack(store, QStringLiteral("deviceId")), std::nullopt);
    }
    // A new store object finds it: it is in the keyring, not in memory.
    SecretServiceCredentialStore reopened;
    EXPECT_EQ(readBack(reopened, QStringLiteral("deviceToken")), secret);

    // Asks secret-tool for an item stored with server=app.tovra.mac.ai and user=deviceToken; both
    // output streams are joined so the match and the failure message see everything it printed.
    QProcess search;
    search.start(QStringLiteral("secret-tool"),
                 {QStringLiteral("search"), QStringLiteral("server"), QStringLiteral("app.tovra.mac.ai"),
                  QStringLiteral("user"), QStringLiteral("deviceToken")});
    ASSERT_TRUE(search.waitForFinished(kWaitMs));
    const QByteArray listed = search.readAllStandardOutput() + search.readAllStandardError();
    EXPECT_TRUE(listed.contains("secret = " + secret.toUtf8())) << listed.toStdString();

    // No ~/.config folder may appear, so nothing fell back to a settings file on disk.
    EXPECT_FALSE(QDir(QDir::homePath() + QStringLiteral("/.config")).exists());

    // A remove through one object must clear the value for a store object created afterwards too.
    removeValue(reopened, QStringLiteral("deviceToken"));
    EXPECT_EQ(readBack(reopened, QStringLiteral("deviceToken")), std::nullopt);
    SecretServiceCredentialStore another;
    EXPECT_EQ(readBack(another, QStringLiteral("deviceToken")), std::nullopt);
}

// Without a Secret Service the write still reports success, but the value lives only in the object
// that wrote it.
TEST(noService, SecretsAreKeptInMemoryForTheRunOnly) {
    if (const auto reason = unusableEnvironment()) {
        GTEST_SKIP() << *reason;
    }
    const QString secret = QStringLiteral("token-9a2e");
    SecretServiceCredentialStore store;
    EXPECT_TRUE(writeValue(store, QStringLiteral("deviceToken"), secret));
    EXPECT_EQ(readBack(store, QStringLiteral("deviceToken")), secret);

    SecretServiceCredentialStore another;
    EXPECT_EQ(readBack(another, QStringLiteral("deviceToken")), std::nullopt);
    // gtest only evaluates the streamed message when the check fails, so the second walk of HOME
    // runs only to list the offending files.
    EXPECT_TRUE(filesHolding(secret.toUtf8()).isEmpty())
        << filesHolding(secret.toUtf8()).join(u' ').toStdString();
    EXPECT_FALSE(QDir(QDir::homePath() + QStringLiteral("/.config")).exists());

    removeValue(store, QStringLiteral("deviceToken"));
    EXPECT_EQ(readBack(store, QStringLiteral("deviceToken")), std::nullopt);
}

}  // namespace
}  // namespace tovra::app
