#pragma once

// The rules of the cleanup sheet, the history page and the protected page, as plain functions of
// plain values so that tests call them directly.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TovraCore/execution/CleanupPlan.hpp"
#include "TovraCore/execution/ExecutionReport.hpp"
#include "TovraCore/execution/HistoryLog.hpp"
#include "TovraCore/model/Finding.hpp"
#include "TovraCore/model/ProtectedEntry.hpp"

namespace tovra {
class TrashSurvey;
}

namespace tovra::app {

/// What the review page's expiry label shows at `now`.
struct Countdown {
    bool expired = false;
    std::int64_t minutes = 0;
    std::int64_t seconds = 0;

    friend bool operator==(const Countdown&, const Countdown&) = default;
};

/// Whole seconds left until `expiresAt` (truncated, never below zero); expired from the instant
/// itself on. Read from the clock at every tick, so a clock set back only lengthens the wait.
[[nodiscard]] Countdown countdown(const CleanupPlan& plan, Date now);

/// Whether Confirm can be pressed: the plan has items, and an irreversible plan is acknowledged.
[[nodiscard]] bool confirmEnabled(const CleanupPlan& plan, bool acknowledged);

/// The item's target path, else its Docker id, else its technical name: a view into `item`.
[[nodiscard]] std::string_view targetLine(const PlanItem& item);

/// `targetLine` as the views show a path (`PathText::shownPath`): any of the home folder's forms
/// abbreviated to "~" (only as a whole leading path), cut as a value before it is converted, and a
/// path's names each in its place whatever their letters.
[[nodiscard]] QString locationLine(const PlanItem& item, const std::vector<std::string>& homes);

/// `locationLine` with the path in full (`PathText::shownWholePath`), as the history names it.
[[nodiscard]] QString wholeLocationLine(const PlanItem& item);

/// The Trash chip's total. Every item of a finding with several targets carries the finding's whole
/// estimate, so each finding counts once.
[[nodiscard]] std::int64_t trashChipBytes(const CleanupPlan& plan);

/// Whether a rebuilt plan may keep the acknowledgement given for `previous`: only when both hold the
/// same irreversible actions (operation and target), so consent never passes to other images.
[[nodiscard]] bool keepsAcknowledgement(const CleanupPlan& previous, const CleanupPlan& rebuilt);

/// Whether any item did not succeed (or is not known yet to have).
[[nodiscard]] bool isPartial(const ExecutionReport& report);

/// "done", then "skipped" and "failed" when not 0, joined by " · ".
[[nodiscard]] QString countLine(const ExecutionReport& report);

/// The caption under the free space after: the change with U+2212 for a loss and "+" otherwise, or
/// the unknown text without one side.
[[nodiscard]] QString deltaText(std::optional<std::int64_t> delta);

/// The free space after the run, when it was read.
[[nodiscard]] std::optional<std::int64_t> freeBytesAfter(const ExecutionReport& report);

/// `checking`: not known yet, being read where waiting is allowed. `cannotCheck`: its Trash lies across
/// a file system that was asked and did not answer, so nothing is known of it now.
enum class HistoryRowState { noTrashState, restored, inTrash, goneFromTrash, checking, cannotCheck };

/// Where a row's Trash state is read: where waiting for a share is allowed (`mayWait`, with a survey
/// that asks with the deadline), or on the window's thread with a survey that asks nothing, the data
/// home answering at once there (`atOnce`) or not (`atOnceWithoutDataHome`).
enum class TrashLook { mayWait, atOnce, atOnceWithoutDataHome };

/// A history row's Trash state, with the disk that did not answer where that is why it cannot be told.
struct HistoryRowTrash {
    HistoryRowTrash() = default;
    // Not explicit: a state alone is the row's whole Trash state but for `cannotCheck`.
    HistoryRowTrash(HistoryRowState rowState, std::optional<std::string> disk = std::nullopt)  // NOLINT
        : state(rowState), silentDisk(std::move(disk)) {}

    HistoryRowState state = HistoryRowState::noTrashState;
    /// The mount point of the file system that did not answer, of `cannotCheck`; else absent.
    std::optional<std::string> silentDisk;

    friend bool operator==(const HistoryRowTrash&, const HistoryRowTrash&) = default;
};

/// The Trash state of one history row, read from the file system: in the Trash only while `survey`
/// finds the row's item ours in the user's Trash, so that what a record names without being there is
/// not offered to be put back. The survey is made once for all the rows; putting back checks in full.
/// A succeeded move not found there is gone from it; an item whose move is not yet known is looked
/// for the same way (it may be put back when it is found), and not finding it tells nothing. A Trash
/// across a file system that was asked and did not answer tells nothing either: `cannotCheck`, naming
/// that file system; one that was not asked (the window's survey asks nothing) is `checking`. Read on
/// the window's thread without the data home, an item not found is `checking` too: the data home's
/// file system may not answer.
[[nodiscard]] HistoryRowTrash historyRowTrash(const ItemResult& result, const HistoryLog& history,
                                              TrashSurvey& survey, TrashLook look = TrashLook::mayWait);

/// The line of a row that cannot be checked now: "history.cannotCheck" with the disk's mount point
/// shown in place as paths are; empty for any other row.
[[nodiscard]] QString cannotCheckLine(const HistoryRowTrash& trash);

/// What a history row offers the user.
enum class HistoryAction { showInTrash, putBack };

/// The label key of an action: "history.showInTrash", "history.restore".
[[nodiscard]] QString historyActionKey(HistoryAction action);

/// What the trailing side of a history row shows beside its status.
struct HistoryRowShows {
    std::vector<HistoryAction> actions;
    /// "history.goneFromTrash".
    bool goneFromTrash = false;
    /// The red note of a Docker action that ran: it cannot be undone.
    bool irreversibleNote = false;
    /// "history.checking": the row's state is being read.
    bool checking = false;

    friend bool operator==(const HistoryRowShows&, const HistoryRowShows&) = default;
};

/// The actions and notes of a row in `state`: only what lies in the Trash can be shown and put back.
[[nodiscard]] HistoryRowShows historyRowShows(const ItemResult& result, HistoryRowState state);

/// The label of a user protection: the category's name, or the value without a leading "path:" and
/// with the home folder abbreviated, cut as a value (a finding's rule id and its path each), the path's
/// names each in its place (`PathText::shownPath`).
[[nodiscard]] QString protectedEntryLabel(const ProtectedEntry& entry, const std::vector<std::string>& homes);

/// The findings in use, of uncertain use or unreadable, in the given order.
[[nodiscard]] std::vector<Finding> busyFindings(const std::vector<Finding>& findings);

}  // namespace tovra::app
