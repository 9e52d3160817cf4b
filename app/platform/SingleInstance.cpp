#include "app/platform/SingleInstance.hpp"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "TovraCore/platform/DataFolder.hpp"
#include "TovraCore/platform/FS.hpp"

namespace tovra::app {
namespace {

/// The longest path a local socket address holds (its terminating NUL aside).
constexpr std::size_t kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;
/// The longest message read from a connection; "activate" and its line end fit many times.
constexpr qint64 kMaxMessageBytes = 64;
constexpr int kConnectionTimeoutMs = 2'000;

/// A folder of this user that nobody else may enter, and not a link.
bool isPrivateFolder(const std::string& path) {
    const auto st = FS::lstat(path);
    return st && S_ISDIR(st->st_mode) && st->st_uid == ::geteuid() && (st->st_mode & 077) == 0;
}

/// Whether the process at the other end of `socket` runs as this user.
bool peerIsThisUser(const QLocalSocket& socket) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    return ::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials,
                        &length) == 0 &&
           credentials.uid == ::geteuid();
}

}  // namespace

SingleInstance::SingleInstance(std::string dataFolder, std::optional<std::string> runtimeFolder,
                               QObject* parent)
    : QObject(parent), dataFolder_(std::move(dataFolder)), runtimeFolder_(std::move(runtimeFolder)) {
}

SingleInstance::~SingleInstance() = default;

std::optional<std::string> SingleInstance::socketPath(const std::string& dataFolder,
                                                      const std::optional<std::string>& runtimeFolder) {
    std::string inData = dataFolder + "/" + kSocketFileName;
    if (inData.size() <= kMaxSocketPath) {
        return inData;
    }
    if (runtimeFolder && runtimeFolder->starts_with('/')) {
        std::string inRuntime = *runtimeFolder + "/tovra/" + kSocketFileName;
        if (inRuntime.size() <= kMaxSocketPath) {
            return inRuntime;
        }
    }
    return std::nullopt;
}

SingleInstance::Role SingleInstance::start() {
    if (!ensurePrivateFolder(dataFolder_)) {
        return Role::lockFailed;
    }
    const std::string lockPath = dataFolder_ + "/" + kLockFileName;
    lock_ = std::make_unique<QLockFile>(QString::fromStdString(lockPath));
    // Only a lock whose owner no longer runs is stale, however old it is.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        // Qt makes the lock with the mode the umask leaves; like every file of the data folder it is the
        // user's alone. (Only its holder's process id and host name are in it for that moment.)
        ::chmod(lockPath.c_str(), 0600);
        listen();
        return Role::primary;
    }
    if (lock_->error() != QLockFile::LockFailedError) {
        return Role::lockFailed;
    }
    return sendActivation() ? Role::activatedOther : Role::otherUnreachable;
}

bool SingleInstance::listen() {
    const auto path = socketPath(dataFolder_, runtimeFolder_);
    if (!path) {
        return false;
    }
    const std::string folder = FS::parentPath(*path);
    if (!ensurePrivateFolder(folder) || !isPrivateFolder(folder)) {
        return false;
    }
    // We hold the lock, so a socket file there was left by an instance that was killed.
    const QString name = QString::fromStdString(*path);
    QLocalServer::removeServer(name);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        delete server_;
        server_ = nullptr;
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            serve(socket);
        }
    });
    return true;
}

void SingleInstance::serve(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peerIsThisUser(*socket)) {
        socket->abort();
        return;
    }
    // A connection that says nothing useful is dropped after a while.
    QTimer::singleShot(kConnectionTimeoutMs, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > kMaxMessageBytes) {
                socket->abort();
            }
            return;
        }
        const QByteArray line = socket->readLine(kMaxMessageBytes + 1).trimmed();
        socket->disconnectFromServer();
        if (line == kActivateMessage) {
            emit activationRequested();
        }
    });
}

bool SingleInstance::sendActivation() const {
    const auto path = socketPath(dataFolder_, runtimeFolder_);
    if (!path) {
        return false;
    }
    // The first instance may hold the lock a moment before it listens.
    QLocalSocket socket;
    const QDeadlineTimer deadline(kConnectionTimeoutMs);
    do {
        socket.connectToServer(QString::fromStdString(*path));
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            break;
        }
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    if (socket.state() != QLocalSocket::ConnectedState) {
        return false;
    }
    const QByteArray message = QByteArray(kActivateMessage) + '\n';
    const bool sent = socket.write(message) == message.size() &&
                      (socket.waitForBytesWritten(kConnectionTimeoutMs) || socket.bytesToWrite() == 0);
    socket.disconnectFromServer();
    return sent;
}

}  // namespace tovra::app
