// Protections and active projects: the user's shields against cleanup, stored in the settings and
// applied to the current session at once.

#include <algorithm>
#include <utility>

#include "app/model/AppModel.hpp"
#include "app/model/Protection.hpp"

namespace tovra::app {

// The entry's id decides duplicates: protecting something already stored changes nothing and
// leaves the session as it is.
void AppModel::protect(const Finding& finding, ProtectedEntry::Kind kind) {
    assertMainThread();
    ProtectedEntry entry = protectedEntryFor(finding, kind, environment_.now());
    const bool stored =
        std::ranges::any_of(settings_.protectedEntries,
                            [&entry](const ProtectedEntry& other) { return other.id() == entry.id(); });
    if (stored) {
        return;
    }
    AppSettings settings = settings_;
    settings.protectedEntries.push_back(std::move(entry));
    setSettings(std::move(settings));
    applyProtections();
}

// Without a session there is nothing to mark. The session is marked in a copy, and every id
// markProtectedFindings reports is dropped from the selection before the copy replaces the
// session.
void AppModel::applyProtections() {
    if (!session_) {
        return;
    }
    ScanSession session = *session_;
    FindingIDs selection = selection_;
    for (const std::string& id : markProtectedFindings(session, settings_.protectedEntries)) {
        selection.erase(id);
    }
    assignSelection(std::move(selection));
    // Saved also when no finding was covered.
    assignSession(std::move(session));
    stores_.session->save(*session_);
}

// Removes every stored entry with the same id; only the settings change here.
void AppModel::unprotect(const ProtectedEntry& entry) {
    assertMainThread();
    AppSettings settings = settings_;
    std::erase_if(settings.protectedEntries,
                  [&entry](const ProtectedEntry& other) { return other.id() == entry.id(); });
    setSettings(std::move(settings));
}

// A path already listed is removed, and any other is added.
void AppModel::toggleActiveProject(const std::string& path) {
    assertMainThread();
    AppSettings settings = settings_;
    if (const auto found = std::ranges::find(settings.activeProjects, path);
        found != settings.activeProjects.end()) {
        settings.activeProjects.erase(found);
    } else {
        settings.activeProjects.push_back(path);
    }
    setSettings(std::move(settings));

    // Findings owned by the path leave the selection whether the path was added or removed: with
    // ids a and b selected, where only a's owner is the path, only b stays.
    if (!session_) {
        return;
    }
    FindingIDs selection = selection_;
    std::erase_if(selection, [this, &path](const std::string& id) {
        // The first finding with the id decides, as everywhere ids are resolved.
        const auto found = std::ranges::find(session_->findings, id, &Finding::id);
        return found != session_->findings.end() && found->ownerPath == path;
    });
    assignSelection(std::move(selection));
}

}  // namespace tovra::app
