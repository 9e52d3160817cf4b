/*
 * Turns plan, report, history and protection values into what the cleanup sheet, the history page
 * and the protected page show, without touching any widget. The history-row rules chain:
 * historyRowTrash reads a row's state through the shared survey, historyRowShows turns that state
 * into actions and notes, and cannotCheckLine words the one state that names a disk.
 */
#include "app/pages/PageRules.hpp"

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

#include "TovraCore/model/Enumerations.hpp"
#include "TovraCore/platform/TrashedItem.hpp"
#include "app/browser/FindingText.hpp"
#include "app/model/BoundedQString.hpp"
#include "app/model/L10n.hpp"
#include "app/model/PathText.hpp"
#include "app/model/TextInPlace.hpp"
#include "app/shell/DiskFigures.hpp"

namespace tovra::app {

// An expired plan gives zeros. Otherwise the remaining whole seconds are split, so 125 seconds
// left gives {false, 2, 5}.
Countdown countdown(const CleanupPlan& plan, Date now) {
    if (plan.isExpired(now)) {
        return {true, 0, 0};
    }
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(plan.expiresAt - now).count();
    // The clamp keeps a negative remainder from producing negative minutes or seconds.
    const std::int64_t seconds = std::max<std::int64_t>(left, 0);
    return {false, seconds / 60, seconds % 60};
}

bool confirmEnabled(const CleanupPlan& plan, bool acknowledged) {
    if (plan.items.empty()) {
        return false;
    }
    // A plan with no irreversible tool action enables Confirm whatever the acknowledgement says.
    return !plan.hasIrreversibleToolActions() || acknowledged;
}

std::string_view targetLine(const PlanItem& item) {
    if (item.target.path) {
        return *item.target.path;
    }
    if (item.target.dockerID) {
        return *item.target.dockerID;
    }
    return item.technicalName;
}

QString locationLine(const PlanItem& item, const std::vector<std::string>& homes) {
    // Only a real path goes through shownPath; a Docker id or technical name is abbreviated as one
    // value bounded to kValueCharacters.
    if (item.target.path) {
        return PathText::shownPath(*item.target.path, homes);
    }
    // An image's id or a tool's name is one name, not a path of names.
    return boundedValue(PathText::abbreviatingHome(targetLine(item), homes, kValueCharacters));
}

QString wholeLocationLine(const PlanItem& item) {
    return item.target.path ? PathText::shownWholePath(*item.target.path) : boundedValue(targetLine(item));
}

std::int64_t trashChipBytes(const CleanupPlan& plan) {
    std::set<std::string> counted;
    std::int64_t total = 0;
    for (const auto& item : plan.items) {
        // set::insert reports true only the first time a finding id appears. Two items of finding
        // F estimated at 100 each plus one of G at 50 give 150; a missing estimate counts as 0.
        if (item.operation == OperationKind::moveToTrash && counted.insert(item.findingID).second) {
            total += item.estimatedBytes.value_or(0);
        }
    }
    return total;
}

namespace {

// A set ignores item order and duplicates, so two plans compare equal when they hold the same
// operation and protection-key pairs.
std::set<std::pair<OperationKind, std::string>> irreversibleActions(const CleanupPlan& plan) {
    std::set<std::pair<OperationKind, std::string>> actions;
    for (const auto& item : plan.items) {
        if (reversibility(item.operation) == Reversibility::irreversibleToolAction) {
            actions.emplace(item.operation, item.target.protectionKey());
        }
    }
    return actions;
}

}  // namespace

bool keepsAcknowledgement(const CleanupPlan& previous, const CleanupPlan& rebuilt) {
    return irreversibleActions(previous) == irreversibleActions(rebuilt);
}

bool isPartial(const ExecutionReport& report) {
    // An empty report is not partial, since 0 is not less than 0. Items not known yet count
    // against success.
    return report.count(ItemStatus::succeeded) < report.items.size();
}

QString countLine(const ExecutionReport& report) {
    QStringList parts{L10n::format(QStringLiteral("result.sub.done"),
                                   {static_cast<std::int64_t>(report.count(ItemStatus::succeeded))})};
    // Skipped comes before failed, and a zero count drops its part, so 3 done with 1 failed gives
    // the done and failed texts joined by the middle dot.
    for (const auto& [status, key] : {std::pair{ItemStatus::skipped, "result.sub.skipped"},
                                      std::pair{ItemStatus::failed, "result.sub.failed"}}) {
        if (const auto n = static_cast<std::int64_t>(report.count(status)); n > 0) {
            parts << L10n::format(QString::fromLatin1(key), {n});
        }
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString deltaText(std::optional<std::int64_t> delta) {
    if (!delta) {
        return L10n::text(QStringLiteral("result.delta.unknown"));
    }
    // A zero change gets "+", since only a negative value takes the minus sign.
    const std::int64_t magnitude = *delta < 0 ? -*delta : *delta;
    const QString sign = *delta < 0 ? QStringLiteral("\u2212") : QStringLiteral("+");
    return L10n::format(QStringLiteral("result.delta"), {sign + byteText(magnitude)});
}

std::optional<std::int64_t> freeBytesAfter(const ExecutionReport& report) {
    if (!report.diskAfter) {
        return std::nullopt;
    }
    return report.diskAfter->freeBytes();
}

HistoryRowTrash historyRowTrash(const ItemResult& result, const HistoryLog& history, TrashSurvey& survey,
                                TrashLook look) {
    // Only a move that succeeded or is not known yet can have left the item in the Trash.
    const bool mayLieInTrash =
        result.status == ItemStatus::succeeded || result.status == ItemStatus::notYetKnown;
    if (!mayLieInTrash || !result.trashedPath) {
        return {HistoryRowState::noTrashState};
    }
    // A put back recorded in the history wins over anything the survey would find.
    if (history.restored.contains(result.id())) {
        return {HistoryRowState::restored};
    }
    // Of an item whose move is not known yet, not finding it tells nothing: its status says so.
    const HistoryRowState notFound = result.status == ItemStatus::succeeded ? HistoryRowState::goneFromTrash
                                                                            : HistoryRowState::noTrashState;
    // Without a target path there is nothing to match against the Trash entry, so the row takes
    // the not-found state.
    if (!result.item.target.path) {
        return {notFound};
    }
    TrashedItemCheck check =
        survey.check({*result.trashedPath, *result.item.target.path, result.originalIdentity});
    switch (check.verdict) {
        case TrashedItemVerdict::ours: return {HistoryRowState::inTrash};
        case TrashedItemVerdict::didNotAnswer:
            return {HistoryRowState::cannotCheck, std::move(check.silentMountPoint)};
        case TrashedItemVerdict::notAsked: return {HistoryRowState::checking};
        default: break;
    }
    // Any other verdict means not found. On the window's thread without the data home, it means
    // checking instead.
    return {look == TrashLook::atOnceWithoutDataHome ? HistoryRowState::checking : notFound};
}

QString cannotCheckLine(const HistoryRowTrash& trash) {
    if (trash.state != HistoryRowState::cannotCheck) {
        return {};
    }
    return oneLine(boundedLineInPlace(L10n::format(
        QStringLiteral("history.cannotCheck"), {PathText::shownWholePath(trash.silentDisk.value_or(""))})));
}

QString historyActionKey(HistoryAction action) {
    // Any action other than showInTrash maps to the restore key.
    return action == HistoryAction::showInTrash ? QStringLiteral("history.showInTrash")
                                                : QStringLiteral("history.restore");
}

HistoryRowShows historyRowShows(const ItemResult& result, HistoryRowState state) {
    HistoryRowShows shows;
    // Only a row in the Trash gets buttons, in this order: show, then put back.
    if (state == HistoryRowState::inTrash) {
        shows.actions = {HistoryAction::showInTrash, HistoryAction::putBack};
    }
    shows.goneFromTrash = state == HistoryRowState::goneFromTrash;
    shows.checking = state == HistoryRowState::checking;
    // The irreversible note appears only for an irreversible tool action that actually succeeded.
    shows.irreversibleNote = reversibility(result.item.operation) == Reversibility::irreversibleToolAction &&
                             result.status == ItemStatus::succeeded;
    return shows;
}

QString protectedEntryLabel(const ProtectedEntry& entry, const std::vector<std::string>& homes) {
    if (entry.kind == ProtectedEntry::Kind::category) {
        return L10n::text(QStringLiteral("category.") + boundedName(entry.value));
    }
    std::string_view value = entry.value;
    // The prefix is five characters long, so "path:/x" leaves "/x".
    if (value.starts_with("path:")) {
        value.remove_prefix(5);
    }
    // A finding id ("rule:/home/al/p") carries the path after its rule id.
    const auto slash = value.find('/');
    // In "rule:/home/al/p" the slash sits at 5 and value[4] is ':', so "rule:" is bounded as a
    // value and "/home/al/p" is shown as a path. A leading slash (slash == 0) is a plain path.
    if (slash != std::string_view::npos && slash > 0 && value[slash - 1] == ':') {
        return boundedValue(value.substr(0, slash)) + PathText::shownPath(value.substr(slash), homes);
    }
    return PathText::shownPath(value, homes);
}

std::vector<Finding> busyFindings(const std::vector<Finding>& findings) {
    std::vector<Finding> busy;
    // copy_if keeps the input order. Findings in any other protection state are dropped.
    std::copy_if(findings.begin(), findings.end(), std::back_inserter(busy), [](const Finding& finding) {
        return finding.protection == ProtectionState::inUse ||
               finding.protection == ProtectionState::usageUncertain ||
               finding.protection == ProtectionState::permissionDenied;
    });
    return busy;
}

}  // namespace tovra::app
