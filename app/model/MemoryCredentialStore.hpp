#pragma once

#include <map>

#include "app/model/CredentialStore.hpp"

namespace tovra::app {

/// Secrets kept in this process only, gone when it ends: nothing is written anywhere. Used where no
/// keychain can keep them.
class MemoryCredentialStore final : public CredentialStore {
public:
    void read(const QString& account, QObject& context, ReadHandler handler) override;
    void write(const QString& account, const QString& value, QObject& context, WriteHandler handler) override;
    void remove(const QString& account, QObject& context, RemoveHandler handler) override;

    /// The secret of `account` right now.
    [[nodiscard]] std::optional<QString> value(const QString& account) const;
    void setValue(const QString& account, const QString& value);
    void removeValue(const QString& account);

private:
    std::map<QString, QString> values_;
};

}  // namespace tovra::app
