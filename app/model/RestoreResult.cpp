#include "app/model/RestoreResult.hpp"

#include "TovraCore/engine/Localizer.hpp"
#include "TovraCore/platform/FS.hpp"
#include "app/model/L10n.hpp"

namespace tovra::app {

std::optional<RestoreResult> restoreResultFor(const RestoreOutcome& outcome) {
    using Kind = RestoreOutcome::Kind;
    switch (outcome.kind) {
        case Kind::restored:
            return RestoreResult::success(QString::fromStdString(outcome.restoredPath.value_or("")));
        case Kind::failed:
            return RestoreResult::failure(QString::fromStdString(
                Localizer::shared().string(outcome.failure.value_or(LocalizedText{}))));
        case Kind::notInTrash:
            return RestoreResult::failure(L10n::text(QStringLiteral("history.restore.notInTrash")));
        case Kind::identityChanged:
            return RestoreResult::failure(L10n::text(QStringLiteral("history.restore.identityChanged")));
        case Kind::destinationOccupied:
        case Kind::parentMissing: return std::nullopt;
    }
    return std::nullopt;
}

std::string canonicalRestoreDestination(const std::string& chosen) {
    const std::string name = FS::lastPathComponent(chosen);
    if (name.empty() || name == "/" || name == "." || name == "..") {
        return chosen;
    }
    const auto folder = FS::canonicalPath(FS::parentPath(chosen));
    if (!folder) {
        return chosen;
    }
    return (*folder == "/" ? std::string() : *folder) + "/" + name;
}

}  // namespace tovra::app
