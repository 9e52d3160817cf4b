/*
 * Tests SingleInstance, which makes the first launch on a data folder primary and has later
 * launches ask it to activate and then exit. Some tests start this same test program again through
 * runSelf, passing a flag and the data folder, and the child acts as a second launch or as a
 * holder of the instance. The tests also cover the lock's 0600 mode, takeover of a lock left by a
 * killed process, lockFailed when the data folder is a file, the exact activate line the socket
 * accepts, and how the socket path is chosen between the data and runtime folders.
 */
#include <QCoreApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TovraCore/platform/FS.hpp"
#include "app/platform/SingleInstance.hpp"
#include "support/TestSupport.hpp"

namespace tovra::app {
namespace {

using Role = SingleInstance::Role;

/// This test program run with `flag` and `dataFolder` (and `runtimeFolder` as XDG_RUNTIME_DIR).
std::unique_ptr<QProcess> runSelf(const char* flag, const std::string& dataFolder,
                                  const std::optional<std::string>& runtimeFolder = std::nullopt) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child gets the given runtime folder or none at all, so it reaches the same socket path
    // as the instance in the test rather than one based on this process's XDG_RUNTIME_DIR.
    if (runtimeFolder) {
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(*runtimeFolder));
    } else {
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    }
    process->setProcessEnvironment(environment);
    process->start(QCoreApplication::applicationFilePath(),
                   {QString::fromLatin1(flag), QString::fromStdString(dataFolder)});
    return process;
}

/// Runs a second launch and expects it to reach `first` and exit 0.
void expectSecondLaunchActivates(SingleInstance& first, const std::string& dataFolder,
                                 const std::optional<std::string>& runtimeFolder = std::nullopt) {
    // The spy exists before the child starts, so an activation that arrives early is still
    // counted.
    QSignalSpy activated(&first, &SingleInstance::activationRequested);
    const auto second = runSelf("--activate-instance", dataFolder, runtimeFolder);
    ASSERT_TRUE(activated.wait(10'000));
    // It may have ended while the signal was awaited, and waiting on an ended process fails.
    ASSERT_TRUE(second->state() == QProcess::NotRunning || second->waitForFinished(10'000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(activated.count(), 1);
}

/// Sends `message` to the instance socket at `path` from this process.
void send(const std::string& path, const QByteArray& message) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(path));
    ASSERT_TRUE(socket.waitForConnected(2'000));
    socket.write(message);
    ASSERT_TRUE(socket.waitForBytesWritten(2'000));
    socket.disconnectFromServer();
}

/// The permission bits of `path`; none when it is missing.
mode_t modeOf(const std::string& path) {
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type; a missing path gives 0, which no expected mode equals.
    const auto st = FS::lstat(path);
    return st ? st->st_mode & 07777 : 0;
}

/// Sets the umask for its lifetime: the usual 022, which leaves new files readable by all.
class UsualUmask {
public:
    // umask sets 022 and returns the previous mask, which the destructor restores.
    UsualUmask() : before_(::umask(022)) {}
    ~UsualUmask() { ::umask(before_); }

    UsualUmask(const UsualUmask&) = delete;
    UsualUmask& operator=(const UsualUmask&) = delete;

private:
    mode_t before_;
};

TEST(SingleInstance, ASecondLaunchActivatesTheFirstAndExits) {
    test::TempDir dir;
    // A file made with default permissions under umask 022 would read 0644, so reading 0600 shows
    // the lock is made without group and other bits.
    const UsualUmask umask;
    SingleInstance first(dir / "data", std::nullopt);
    ASSERT_EQ(first.start(), Role::primary);
    // Like every file of the data folder, the lock is the user's alone.
    EXPECT_EQ(modeOf(dir / "data/instance.lock"), 0600U);
    expectSecondLaunchActivates(first, dir / "data");
}

TEST(SingleInstance, OnlyTheActivateLineCounts) {
    test::TempDir dir;
    SingleInstance first(dir / "data", std::nullopt);
    ASSERT_EQ(first.start(), Role::primary);
    QSignalSpy activated(&first, &SingleInstance::activationRequested);
    const std::string socket = *SingleInstance::socketPath(dir / "data", std::nullopt);

    // Each message misses the one accepted line: another word, trailing text, no newline, and 1000
    // bytes with no newline; none may activate within 500 ms.
    for (const QByteArray& message : {QByteArray("hello\n"), QByteArray("activate now\n"),
                                      QByteArray("activate"), QByteArray(1'000, 'a')}) {
        send(socket, message);
    }
    EXPECT_FALSE(activated.wait(500));

    // The exact line still activates after the rejected messages, so they left the server
    // accepting new connections.
    send(socket, "activate\n");
    ASSERT_TRUE(activated.wait(5'000));
    EXPECT_EQ(activated.count(), 1);
}

TEST(SingleInstance, TheLockOfAKilledInstanceIsTakenOver) {
    test::TempDir dir;
    const auto holder = runSelf("--hold-instance", dir / "data");
    // The child writes "held" once it holds the instance; reading that line first makes sure the
    // lock is taken before blocked starts.
    ASSERT_TRUE(holder->waitForReadyRead(10'000));
    ASSERT_EQ(holder->readLine().trimmed(), QByteArray("held"));
    {
        SingleInstance blocked(dir / "data", std::nullopt);
        EXPECT_EQ(blocked.start(), Role::activatedOther);
    }

    // QProcess::kill sends SIGKILL, so the holder cannot clean up; the lock file is checked to
    // remain, and next must take it over.
    holder->kill();
    ASSERT_TRUE(holder->waitForFinished(10'000));
    ASSERT_TRUE(test::pathExists(dir / "data/instance.lock"));

    const UsualUmask umask;
    SingleInstance next(dir / "data", std::nullopt);
    ASSERT_EQ(next.start(), Role::primary);
    EXPECT_EQ(modeOf(dir / "data/instance.lock"), 0600U);
    expectSecondLaunchActivates(next, dir / "data");
}

TEST(SingleInstance, ALockThatCannotBeMadeIsReported) {
    test::TempDir dir;
    // A file where the data folder should be leaves nowhere to create the lock.
    test::writeFile(dir / "data", "not a folder");
    SingleInstance instance(dir / "data", std::nullopt);
    EXPECT_EQ(instance.start(), Role::lockFailed);
}

TEST(SingleInstance, ALongDataFolderPutsTheSocketInThePrivateRuntimeFolder) {
    test::TempDir dir;
    // Beyond 120 characters of 'd', the data path plus /instance.socket is longer than a Unix
    // socket address holds, so the socket goes under the runtime folder.
    const std::string data = dir / (std::string(120, 'd') + "/tovra");
    test::makeDirs(dir / "runtime");
    SingleInstance first(data, dir / "runtime");
    ASSERT_EQ(first.start(), Role::primary);

    const auto folder = FS::lstat(dir / "runtime/tovra");
    ASSERT_TRUE(folder.has_value());
    // The tovra folder made in the runtime folder is the owner's alone, 0700.
    EXPECT_EQ(folder->st_mode & 0777, 0700u);
    EXPECT_TRUE(test::pathExists(dir / "runtime/tovra/instance.socket"));
    expectSecondLaunchActivates(first, data, dir / "runtime");
}

TEST(SingleInstance, SocketPathPrefersTheDataFolderWhenItFits) {
    const std::string shortData = "/home/al/.local/share/tovra";
    // 9 + 110 = 119 characters, plus 16 for /instance.socket, is 135; the short path gives 27 + 16
    // = 43, and /run/user/1000/tovra/instance.socket is 36.
    const std::string longData = "/home/al/" + std::string(110, 'x');
    struct Row {
        std::string data;
        std::optional<std::string> runtime;
        std::optional<std::string> expected;
    };
    // A short data folder keeps the socket; a long one moves it to runtime/tovra; with no runtime
    // folder, a relative one, or one of 111 characters (133 with /tovra/instance.socket) there is
    // no path.
    const Row rows[] = {
        {shortData, "/run/user/1000", shortData + "/instance.socket"},
        {longData, "/run/user/1000", "/run/user/1000/tovra/instance.socket"},
        {longData, std::nullopt, std::nullopt},
        {longData, "run/user/1000", std::nullopt},
        {longData, "/" + std::string(110, 'r'), std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(SingleInstance::socketPath(row.data, row.runtime), row.expected) << row.data;
    }
}

}  // namespace
}  // namespace tovra::app
