/*
 * Turns an analysis service failure into the text shown for it: server and network failures put
 * their cut message into the localized text, and the other kinds use a fixed localized text.
 */
#include "app/analysis/AIError.hpp"

#include "app/model/BoundedQString.hpp"
#include "app/model/L10n.hpp"

namespace tovra::app {

QString AIError::bounded(const QString& message) {
    return boundedText(message, kMaxMessageCharacters);
}

QString AIError::description() const {
    switch (kind) {
        case Kind::server: return L10n::format(QStringLiteral("ai.error.server"), {message});
        case Kind::network: return L10n::format(QStringLiteral("ai.error.network"), {message});
        case Kind::timedOut: return L10n::text(QStringLiteral("ai.error.timeout"));
        case Kind::unencodable: return L10n::text(QStringLiteral("ai.error.unencodable"));
        // Not-configured leaves the switch so that its text also serves as the fallback after the
        // switch.
        case Kind::notConfigured: break;
    }
    return L10n::text(QStringLiteral("ai.error.notConfigured"));
}

}  // namespace tovra::app
