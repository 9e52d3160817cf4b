#include "app/analysis/AIError.hpp"

#include "app/model/BoundedText.hpp"
#include "app/model/L10n.hpp"

namespace tovra::app {

QString AIError::bounded(const QString& message) {
    // A text of few UTF-16 units has no more characters than that.
    if (static_cast<std::size_t>(message.size()) <= kMaxMessageCharacters) {
        return message;
    }
    return QString::fromStdString(boundedText(message.toStdString(), kMaxMessageCharacters));
}

QString AIError::description() const {
    switch (kind) {
        case Kind::server: return L10n::format(QStringLiteral("ai.error.server"), {message});
        case Kind::network: return L10n::format(QStringLiteral("ai.error.network"), {message});
        case Kind::unencodable: return L10n::text(QStringLiteral("ai.error.unencodable"));
        case Kind::notConfigured: break;
    }
    return L10n::text(QStringLiteral("ai.error.notConfigured"));
}

}  // namespace tovra::app
