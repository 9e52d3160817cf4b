/*
 * Builds the localized text and measured width of each status on its first request and keeps both
 * in a map, whose references stay valid as entries are added.
 */
#include "app/pages/StatusTexts.hpp"

#include "app/model/L10n.hpp"

namespace tovra::app {

const std::pair<QString, int>& StatusTexts::of(ItemStatus status) {
    auto [at, made] = known_.try_emplace(status);
    if (made) {
        at->second.first = L10n::text(QStringLiteral("status.") + QString::fromLatin1(storedText(status)));
        at->second.second = measure_(at->second.first);
    }
    return at->second;
}

}  // namespace tovra::app
