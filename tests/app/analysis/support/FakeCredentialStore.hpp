#pragma once

// A credential store for the client's tests: kept in memory, answering later like a real one, failing
// on demand, and logging every call in order ("read deviceId", "write deviceToken", ...).

#include <map>
#include <string>
#include <vector>

#include "app/model/CredentialStore.hpp"

namespace tovra::test {

class FakeCredentialStore final : public app::CredentialStore {
public:
    void read(const QString& account, QObject& context, ReadHandler handler) override;
    void write(const QString& account, const QString& value, QObject& context, WriteHandler handler) override;
    void remove(const QString& account, QObject& context, RemoveHandler handler) override;

    std::map<QString, QString> values;
    /// Reads answer "missing" while set.
    bool failReads = false;
    /// Writes keep nothing (and say so) while set.
    bool failWrites = false;
    std::vector<std::string> calls;
};

}  // namespace tovra::test
