#pragma once

// The journal of a cleanup run under way: the plan's items first, then each item's result as soon as
// it is settled. The history is written only when a run ends; the journal is what is left of a run
// whose process died (a crash, SIGKILL, a power loss), so that every item it moved to the Trash still
// reaches the history and can be put back.
//
// The file holds JSON lines: a header line {"items", "planID", "startedAt", "version"}, then one line
// per item result (the result's form in history.json), and before each move to the Trash an intent
// line {"intent": {"at", "bytes", "itemID", "name", "trashFolder"}} naming where the item is about to
// go. A journal kept after its run because the history could not be saved also takes a line
// {"restored": {"itemID", "path"}} for each item put back meanwhile. Lines are appended one at a time,
// so a write cut short can only damage the last line; a line that does not read is left out.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/execution/CleanupPlan.hpp"
#include "TovraCore/execution/ExecutionReport.hpp"
#include "TovraCore/model/Uuid.hpp"
#include "TovraCore/platform/Date.hpp"

namespace tovra {

class FileSystemAnswers;

/// What a run writes right before it renames an item into a Trash: the item, the Trash folder and the
/// name claimed there ("<trashFolder>/files/<name>"), when, and the bytes measured just before.
struct MoveIntent {
    Uuid itemID;
    std::string trashFolder;
    std::string name;
    Date at{};
    std::optional<std::int64_t> bytes;

    /// Where the item lies once it is moved.
    [[nodiscard]] std::string trashedPath() const { return trashFolder + "/files/" + name; }

    friend bool operator==(const MoveIntent&, const MoveIntent&) = default;
};

struct RunJournal {
    /// The journal's file name in the data folder, while its run goes on and until a start takes it.
    static constexpr std::string_view fileName = "run-journal.jsonl";
    /// A journal that a start could not settle yet (a Trash that could not be looked at, a run that may
    /// still be held in another process) is kept under a name of its plan's, "run-journal-<planID>.jsonl",
    /// so that the next run's journal never takes its place.
    [[nodiscard]] static std::string keptFileName(const Uuid& planID);
    /// Whether `name` is such a kept journal's name.
    [[nodiscard]] static bool isKeptFileName(std::string_view name);
    /// The header's "version"; a journal of any other version does not read.
    static constexpr std::int64_t formatVersion = 1;

    Uuid planID;
    Date startedAt{};
    /// The plan's items, in plan order.
    std::vector<PlanItem> items;
    /// The results in the order they were settled.
    std::vector<ItemResult> results;
    /// The moves announced, in the order they were announced.
    std::vector<MoveIntent> intents;
    /// Plan item id → where the item was put back while the history could not be saved (the last
    /// put back of an item counts).
    std::map<Uuid, std::string> restored;

    /// Whether the run ended: every plan item has its result.
    [[nodiscard]] bool hasEnded() const;

    /// The report of the run as far as it got: each plan item's first journaled result (a result of
    /// an item the plan does not hold is left out), every other item cancelled ("exec.cancelled").
    /// `finishedAt` is the last journaled result's time, `startedAt` when there is none; the
    /// cancelled items carry that time too. No disk readings.
    [[nodiscard]] ExecutionReport report() const;

    friend bool operator==(const RunJournal&, const RunJournal&) = default;
};

namespace run_journal {

/// The header line of a run of `items`, ending in a line feed; absent when a text in it is not valid
/// UTF-8.
[[nodiscard]] std::optional<std::string> headerLine(const Uuid& planID, Date startedAt,
                                                    const std::vector<PlanItem>& items);

/// One result's line, ending in a line feed; absent when a text in it is not valid UTF-8.
[[nodiscard]] std::optional<std::string> resultLine(const ItemResult& result);

/// One intent's line, ending in a line feed; absent when a text in it is not valid UTF-8.
[[nodiscard]] std::optional<std::string> intentLine(const MoveIntent& intent);

/// The line of an item put back to `path`, ending in a line feed; absent when `path` is not valid UTF-8.
[[nodiscard]] std::optional<std::string> restoredLine(const Uuid& itemID, const std::string& path);

/// The whole journal as its file holds it (the intents after the results, the put backs last);
/// absent when a text in it is not valid UTF-8.
[[nodiscard]] std::optional<std::string> text(const RunJournal& journal);

/// The report of the journal's run as a start records it. A run that ended (its history could not be
/// saved) is recorded as it ended: `journal.report()`, whatever became of its items since (put back
/// checks the Trash anyway). For an interrupted run, `journal.report()` with every Trash move the
/// journal gives as succeeded checked against the Trash (`checkTrashedItem`, the home Trash in
/// `dataHomePath`), unless the journal says it was put back since. A journal is a record, not proof: a
/// move whose item the Trash was seen not to hold as ours, or that names no Trash location, becomes
/// failed with "exec.fail.notInTrash" and keeps neither its Trash location nor its bytes. An item with
/// no result but an intent (the process died around its move) is succeeded, with the intent's place,
/// time and bytes and its target's identity as `originalIdentity`, when the last place announced for it
/// holds the item as ours by the same check, or when the journal says it was put back since; otherwise
/// it stays cancelled. With `runMayBeHeld` (the journal is still held by the run's process, whose thread
/// the kernel holds: it was told to stop, and is at its first item without a result), that first item
/// becomes notYetKnown with "exec.notYetKnown.runHeld" unless the Trash holds it: with the place it was
/// announced at, when it was.
///
/// A move that its run handed to a file system that did not answer in time (notYetKnown with a Trash
/// place) is looked for in the Trash, also in a run that ended: succeeded with the intent's bytes where
/// the Trash holds it, failed with "exec.fail.moveDidNotAnswer" (the mount point) where it does not.
///
/// A move is never turned into a failure without a look: where the Trash cannot be looked at, the item
/// becomes notYetKnown, keeping its Trash place (the intent's, for an item without a result) and its
/// identity and counting no bytes, so that it can be put back and checked again at a later start. With
/// `answers`, every Trash the journal names (`placesToCheck`) is asked first, all at once, and nothing is
/// looked at across a file system that did not answer: the reason is "exec.notYetKnown.trashDidNotAnswer"
/// (the place and the mount point that did not answer). A look that fails otherwise gives
/// "exec.notYetKnown.trashUnreadable" (the place and the system's message).
[[nodiscard]] ExecutionReport recoveredReport(const RunJournal& journal, const std::string& dataHomePath,
                                              FileSystemAnswers* answers = nullptr,
                                              bool runMayBeHeld = false);

/// The Trash places that `recoveredReport` looks at: of an interrupted run, each succeeded move's
/// location and the last place announced for each item without a result; of any run, the place of each
/// move handed to a file system that did not answer in time.
[[nodiscard]] std::vector<std::string> placesToCheck(const RunJournal& journal);

/// Reads a journal file's bytes. Absent when the first line is not a header of this version; a
/// later line that is neither a result, an intent nor a put back (a torn last write) is left out.
[[nodiscard]] std::optional<RunJournal> parse(std::string_view bytes);

}  // namespace run_journal

}  // namespace tovra
