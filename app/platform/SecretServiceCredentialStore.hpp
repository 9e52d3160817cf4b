#pragma once

// Secrets in the desktop's Secret Service (through qtkeychain), as items of one service name with the
// account as key. Where the Secret Service cannot keep a secret (no service on the bus, a locked or
// refusing keyring), the secret is kept in memory for this run instead: never in a file, so qtkeychain's
// plain-text fallback stays off.

#include <QObject>
#include <QString>

#include "app/model/CredentialStore.hpp"
#include "app/model/MemoryCredentialStore.hpp"

namespace tovra::app {

class SecretServiceCredentialStore final : public QObject, public CredentialStore {
public:
    /// The service name of the application's items.
    static constexpr char applicationService[] = "app.tovra.mac.ai";

    explicit SecretServiceCredentialStore(QString service = QString::fromLatin1(applicationService),
                                          QObject* parent = nullptr);

    /// A secret kept in memory for this run wins; otherwise the keychain's, where every failure other
    /// than a missing entry also reads as missing.
    void read(const QString& account, QObject& context, ReadHandler handler) override;
    /// Writes to the keychain; when it fails, keeps the secret in memory and still reports it kept.
    void write(const QString& account, const QString& value, QObject& context, WriteHandler handler) override;
    /// Removes the secret from memory and from the keychain; failures are ignored.
    void remove(const QString& account, QObject& context, RemoveHandler handler) override;

private:
    QString service_;
    MemoryCredentialStore memory_;
};

}  // namespace tovra::app
