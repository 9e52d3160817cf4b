/*
 * Cuts a finding's title, technical name and optional owner into display strings, and caches them
 * by finding id. namesOf checks the core's language on each call and empties the cache when it
 * changes, so titles are recut in the new language.
 */
#include "app/model/FindingNames.hpp"

#include "TovraCore/engine/Localizer.hpp"
#include "app/model/BoundedQString.hpp"
#include "app/model/TextInPlace.hpp"

namespace tovra::app {

FindingNames findingNames(const Finding& finding) {
    FindingNames names{titleInPlace(finding.title), nameInPlace(boundedName(finding.technicalName)),
                       std::nullopt};
    if (finding.owner) {
        names.owner = nameInPlace(boundedName(*finding.owner));
    }
    return names;
}

const FindingNames& FindingNameCache::namesOf(const Finding& finding) {
    // A title is rendered in the core's language: names cut under another are dropped.
    const std::string language = Localizer::shared().language().value_or(std::string{});
    if (language != language_) {
        language_ = language;
        names_.clear();
    }
    const auto found = names_.find(finding.id);
    if (found != names_.end()) {
        return found->second;
    }
    // References to unordered_map elements survive rehashing, so the returned names stay valid
    // until the map is cleared.
    return names_.emplace(finding.id, findingNames(finding)).first->second;
}

void FindingNameCache::clear() {
    names_.clear();
}

}  // namespace tovra::app
