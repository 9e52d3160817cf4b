#include "app/platform/UpdateFeed.hpp"

#include <QRegularExpression>
#include <QUrl>

#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "TovraCore/model/Json.hpp"

namespace tovra::app::UpdateFeed {
namespace {

// These are the fixed Ed25519 sizes: a 32-byte raw public key and a 64-byte signature.
constexpr qsizetype kPublicKeyBytes = 32;
constexpr qsizetype kSignatureBytes = 64;

std::optional<QByteArray> strictBase64(const QByteArray& text) {
    // With AbortOnBase64DecodingErrors, any stray character fails the decode instead of being
    // skipped; trimmed() drops only surrounding white space.
    auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return *std::move(decoded);
}

std::optional<std::vector<unsigned>> versionParts(const QString& version) {
    // Each part is capped at 9 digits, so toUInt cannot overflow: 999999999 fits in 32 bits.
    // "1.10.2" gives {1, 10, 2}, while "1..2", "v1" and "" fail the match.
    static const QRegularExpression form(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9})*$"));
    if (!form.match(version).hasMatch()) {
        return std::nullopt;
    }
    std::vector<unsigned> parts;
    for (const QString& part : version.split(QLatin1Char('.'))) {
        parts.push_back(part.toUInt());
    }
    return parts;
}

QString text(const std::optional<std::string>& value) {
    return value ? QString::fromStdString(*value) : QString();
}

}  // namespace

bool verifySignature(const QByteArray& feed, const QByteArray& signature, const QString& publicKey) {
    const auto key = strictBase64(publicKey.toLatin1());
    const auto rawSignature = strictBase64(signature);
    // Length checks run before OpenSSL is touched, so a truncated key or signature fails here.
    if (!key || key->size() != kPublicKeyBytes || !rawSignature || rawSignature->size() != kSignatureBytes) {
        return false;
    }
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(key->constData()),
                                    static_cast<size_t>(key->size())),
        &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (pkey == nullptr || context == nullptr ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        return false;
    }
    // Only a return of 1 means the signature is valid; 0 (mismatch) and negative values (errors)
    // both give false.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(rawSignature->constData()),
                            static_cast<size_t>(rawSignature->size()),
                            reinterpret_cast<const unsigned char*>(feed.constData()),
                            static_cast<size_t>(feed.size())) == 1;
}

std::optional<AvailableUpdate> parse(const QByteArray& feed) {
    AvailableUpdate update;
    try {
        // A malformed document, or a required field that is missing or of the wrong type, throws.
        // The catch below turns that into an absent result.
        const auto document = json::Json::parse(feed.begin(), feed.end());
        const json::ObjectReader reader(document);
        update.version = QString::fromStdString(reader.required<std::string>("version"));
        const QString address = QString::fromStdString(reader.required<std::string>("downloadURL"));
        // Judged on the text as written: a parsed URL would lower-case the scheme.
        if (!address.startsWith(QLatin1String("https://"))) {
            return std::nullopt;
        }
        update.downloadURL = QUrl(address, QUrl::StrictMode);
        if (reader.has("notes")) {
            const json::ObjectReader notesReader(document.at("notes"));
            // A language missing from notes becomes a null QString rather than an error.
            update.notesEn = text(notesReader.optional<std::string>("en"));
            update.notesTr = text(notesReader.optional<std::string>("tr"));
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!update.downloadURL.isValid() || update.downloadURL.host().isEmpty() ||
        !versionParts(update.version)) {
        return std::nullopt;
    }
    return update;
}

std::optional<int> compareVersions(const QString& a, const QString& b) {
    const auto left = versionParts(a);
    const auto right = versionParts(b);
    if (!left || !right) {
        return std::nullopt;
    }
    // Missing trailing parts count as 0, so "1.2" equals "1.2.0". For "1.10" against "1.9", the
    // second parts compare 10 > 9, giving 1.
    for (std::size_t i = 0; i < std::max(left->size(), right->size()); ++i) {
        const unsigned x = i < left->size() ? (*left)[i] : 0;
        const unsigned y = i < right->size() ? (*right)[i] : 0;
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

}  // namespace tovra::app::UpdateFeed
