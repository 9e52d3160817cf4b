#pragma once

// The failures of the analysis service client, and the texts the analysis card shows for them.

#include <QString>

#include <cstddef>
#include <variant>

namespace tovra::app {

struct AIError {
    enum class Kind {
        /// The service answered, but not as expected; the message is its "error" text or "HTTP <status>".
        server,
        /// The transfer failed, before or after the answer's status; the message is the network layer's
        /// description.
        network,
        /// The service did not answer in time: a quiet spell or the deadline ended the request.
        timedOut,
        /// This build has no allowed service address.
        notConfigured,
        /// The request body could not be encoded (a text that is not UTF-8); nothing was sent.
        unencodable,
    };

    /// The most characters kept of a message; a longer one ends in "…" (it comes from outside).
    static constexpr std::size_t kMaxMessageCharacters = 1000;

    Kind kind = Kind::notConfigured;
    /// As received, cut to `kMaxMessageCharacters`; empty for `timedOut`, `notConfigured` and
    /// `unencodable`.
    QString message;

    [[nodiscard]] static AIError server(const QString& message) { return {Kind::server, bounded(message)}; }
    [[nodiscard]] static AIError network(const QString& message) { return {Kind::network, bounded(message)}; }
    [[nodiscard]] static AIError timedOut() { return {Kind::timedOut, {}}; }
    [[nodiscard]] static AIError notConfigured() { return {Kind::notConfigured, {}}; }
    [[nodiscard]] static AIError unencodable() { return {Kind::unencodable, {}}; }
    /// The service answered with something unusable: not the expected JSON, or too long to read.
    [[nodiscard]] static AIError invalidResponse() { return server(QStringLiteral("invalid response")); }

    /// The application's text for "ai.error.server" or "ai.error.network" with the message as its one
    /// argument, or for "ai.error.timeout", "ai.error.notConfigured" or "ai.error.unencodable"; in the
    /// current language, the key when it has no text.
    [[nodiscard]] QString description() const;

    friend bool operator==(const AIError&, const AIError&) = default;

private:
    [[nodiscard]] static QString bounded(const QString& message);
};

/// A value, or the failure that took its place.
template <class T>
using AIOutcome = std::variant<T, AIError>;

}  // namespace tovra::app
