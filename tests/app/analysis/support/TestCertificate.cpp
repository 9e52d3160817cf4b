#include "app/analysis/support/TestCertificate.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace tovra::test {
namespace {

template <class T, void (*Free)(T*)>
struct Freeing {
    void operator()(T* value) const { Free(value); }
};
using Key = std::unique_ptr<EVP_PKEY, Freeing<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Freeing<X509, X509_free>>;
using Buffer = std::unique_ptr<BIO, Freeing<BIO, BIO_free_all>>;

QByteArray pemOf(const std::function<int(BIO*)>& write) {
    const Buffer buffer(BIO_new(BIO_s_mem()));
    if (!buffer || write(buffer.get()) != 1) {
        throw std::runtime_error("cannot write PEM");
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(buffer.get(), &data);
    return QByteArray(data, static_cast<qsizetype>(size));
}

}  // namespace

TestIdentity makeSelfSignedIdentity() {
    // OpenSSL's clean-up at exit would free the per-thread state of Qt's network thread while that thread
    // is still ending, which now and then frees it twice. Nothing here needs that clean-up: this must be
    // the first use of OpenSSL in the test process, before Qt loads it.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    const Key key(EVP_EC_gen("P-256"));
    const Certificate certificate(X509_new());
    if (!key || !certificate) {
        throw std::runtime_error("cannot make a key");
    }
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3600);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    X509_set_issuer_name(certificate.get(), name);
    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0) {
        throw std::runtime_error("cannot sign the certificate");
    }
    const QByteArray certificatePem =
        pemOf([&](BIO* out) { return PEM_write_bio_X509(out, certificate.get()); });
    const QByteArray keyPem = pemOf([&](BIO* out) {
        return PEM_write_bio_PrivateKey(out, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return TestIdentity{QSslCertificate(certificatePem, QSsl::Pem), QSslKey(keyPem, QSsl::Ec, QSsl::Pem)};
}

}  // namespace tovra::test
