#pragma once

// The failures of the analysis service client, and the texts the analysis card shows for them.

#include <QString>

#include <variant>

namespace tovra::app {

struct AIError {
    enum class Kind {
        /// The service answered, but not as expected; the message is its "error" text or "HTTP <status>".
        server,
        /// The request failed before an answer arrived; the message is the network layer's description.
        network,
        /// This build has no allowed service address.
        notConfigured,
    };

    Kind kind = Kind::notConfigured;
    /// Kept exactly as received; empty for `notConfigured`.
    QString message;

    [[nodiscard]] static AIError server(QString message) { return {Kind::server, std::move(message)}; }
    [[nodiscard]] static AIError network(QString message) { return {Kind::network, std::move(message)}; }
    [[nodiscard]] static AIError notConfigured() { return {Kind::notConfigured, {}}; }
    /// The service answered with something unusable: not the expected JSON, or too long to read.
    [[nodiscard]] static AIError invalidResponse() { return server(QStringLiteral("invalid response")); }

    /// The application's text for "ai.error.server" or "ai.error.network" with the message as its one
    /// argument, or for "ai.error.notConfigured"; in the current language, the key when it has no text.
    [[nodiscard]] QString description() const;

    friend bool operator==(const AIError&, const AIError&) = default;
};

/// A value, or the failure that took its place.
template <class T>
using AIOutcome = std::variant<T, AIError>;

}  // namespace tovra::app
