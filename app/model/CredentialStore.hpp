#pragma once

// Where the application keeps small secrets (the analysis service's device credentials), by account
// name. Every operation is asynchronous: its handler runs later on the thread of `context`, and never
// once `context` has been destroyed, so a caller passes itself and needs no guard of its own.

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tovra::app {

class CredentialStore {
public:
    /// The secret, or absent when there is none or it cannot be read.
    using ReadHandler = std::function<void(std::optional<QString> value)>;
    /// Whether the secret was kept.
    using WriteHandler = std::function<void(bool stored)>;
    using RemoveHandler = std::function<void()>;

    virtual ~CredentialStore() = default;

    virtual void read(const QString& account, QObject& context, ReadHandler handler) = 0;
    /// Replaces the secret of `account`.
    virtual void write(const QString& account, const QString& value, QObject& context,
                       WriteHandler handler) = 0;
    /// Removes the secret of `account`; removing a missing one is not a failure.
    virtual void remove(const QString& account, QObject& context, RemoveHandler handler) = 0;
};

}  // namespace tovra::app
