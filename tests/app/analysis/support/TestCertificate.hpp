#pragma once

#include <QSslCertificate>
#include <QSslKey>

namespace tovra::test {

/// A fresh self-signed certificate for 127.0.0.1 and its key, trusted by nobody.
struct TestIdentity {
    QSslCertificate certificate;
    QSslKey key;
};

[[nodiscard]] TestIdentity makeSelfSignedIdentity();

}  // namespace tovra::test
