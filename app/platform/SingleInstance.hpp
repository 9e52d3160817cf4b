#pragma once

// One running application per user. The first instance holds "instance.lock" in the data folder (mode
// 0600; a lock whose owner was killed is taken over) and listens on a local socket in a folder only the user can
// enter: the data folder, or "$XDG_RUNTIME_DIR/tovra" when the data folder's path is too long for a
// socket. A second launch finds the lock held, sends one line "activate" to the first and exits; the
// first then emits `activationRequested`. Anything else sent to the socket is ignored.

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace tovra::app {

class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Role {
        /// This process holds the lock: it is the application.
        primary,
        /// Another instance holds the lock and was asked to come forward: exit.
        activatedOther,
        /// Another instance holds the lock but could not be reached: exit all the same.
        otherUnreachable,
        /// The lock could not be created or read (the data folder is not writable, say): report it and
        /// exit rather than run as a second writer of the stores.
        lockFailed,
    };

    static constexpr char kLockFileName[] = "instance.lock";
    static constexpr char kSocketFileName[] = "instance.socket";
    static constexpr char kActivateMessage[] = "activate";

    /// Touches nothing until `start`. `runtimeFolder` is $XDG_RUNTIME_DIR (absent when unset).
    SingleInstance(std::string dataFolder, std::optional<std::string> runtimeFolder,
                   QObject* parent = nullptr);
    ~SingleInstance() override;

    /// Takes the lock, or asks its holder to come forward. Call once.
    [[nodiscard]] Role start();

    /// Where the instance's socket lies for these folders: the data folder's "instance.socket" when that
    /// path fits a local socket address, else "instance.socket" in the runtime folder's "tovra"; absent
    /// when neither fits.
    [[nodiscard]] static std::optional<std::string> socketPath(
        const std::string& dataFolder, const std::optional<std::string>& runtimeFolder);

signals:
    /// Another launch asked this instance to show its main window.
    void activationRequested();

private:
    /// Listens on the socket; false when it cannot (this instance then runs without being reachable).
    bool listen();
    void serve(QLocalSocket* socket);
    [[nodiscard]] bool sendActivation() const;

    std::string dataFolder_;
    std::optional<std::string> runtimeFolder_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

}  // namespace tovra::app
