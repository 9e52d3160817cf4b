#include "app/analysis/AIError.hpp"

#include "app/model/L10n.hpp"

namespace tovra::app {

QString AIError::description() const {
    switch (kind) {
        case Kind::server: return L10n::format(QStringLiteral("ai.error.server"), {message});
        case Kind::network: return L10n::format(QStringLiteral("ai.error.network"), {message});
        case Kind::notConfigured: break;
    }
    return L10n::text(QStringLiteral("ai.error.notConfigured"));
}

}  // namespace tovra::app
