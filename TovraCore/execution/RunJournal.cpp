#include "TovraCore/execution/RunJournal.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "TovraCore/model/Json.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/TrashReasons.hpp"
#include "TovraCore/platform/TrashedItem.hpp"

namespace tovra {

namespace {

/// Each item's first journaled result, by item.
std::map<Uuid, const ItemResult*> firstResults(const std::vector<ItemResult>& results) {
    std::map<Uuid, const ItemResult*> first;
    for (const ItemResult& result : results) {
        first.emplace(result.item.id, &result);
    }
    return first;
}

ExecutionReport reportOf(const RunJournal& journal, const std::map<Uuid, const ItemResult*>& results) {
    ExecutionReport report;
    report.planID = journal.planID;
    report.startedAt = journal.startedAt;
    report.finishedAt = journal.results.empty() ? journal.startedAt : journal.results.back().finishedAt;
    for (const PlanItem& item : journal.items) {
        if (const auto found = results.find(item.id); found != results.end()) {
            report.items.push_back(*found->second);
            continue;
        }
        ItemResult cancelled;
        cancelled.item = item;
        cancelled.status = ItemStatus::cancelled;
        cancelled.reason = LocalizedText{"exec.cancelled", {}};
        cancelled.finishedAt = report.finishedAt;
        report.items.push_back(std::move(cancelled));
    }
    return report;
}

}  // namespace

ExecutionReport RunJournal::report() const {
    return reportOf(*this, firstResults(results));
}

namespace {
constexpr std::string_view kKeptPrefix = "run-journal-";
constexpr std::string_view kKeptSuffix = ".jsonl";
}  // namespace

std::string RunJournal::keptFileName(const Uuid& planID) {
    return std::string(kKeptPrefix) + planID.text() + std::string(kKeptSuffix);
}

bool RunJournal::isKeptFileName(std::string_view name) {
    if (!name.starts_with(kKeptPrefix) || !name.ends_with(kKeptSuffix)) {
        return false;
    }
    name.remove_prefix(kKeptPrefix.size());
    name.remove_suffix(kKeptSuffix.size());
    const auto planID = Uuid::parse(name);
    return planID && planID->text() == name;
}

bool RunJournal::hasEnded() const {
    const std::map<Uuid, const ItemResult*> settled = firstResults(results);
    return std::all_of(items.begin(), items.end(),
                       [&settled](const PlanItem& item) { return settled.contains(item.id); });
}

namespace run_journal {
namespace {

/// The value that `make` gives, on one line: the compact form never holds a raw line feed.
template <class Make>
std::optional<std::string> lineOf(const Make& make) {
    try {
        std::string line = make().dump();
        line.push_back('\n');
        return line;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<std::string> headerLine(const Uuid& planID, Date startedAt,
                                      const std::vector<PlanItem>& items) {
    return lineOf([&] {
        return json::ObjectWriter{}
            .put("version", RunJournal::formatVersion)
            .put("planID", planID)
            .put("startedAt", startedAt)
            .put("items", items)
            .release();
    });
}

std::optional<std::string> resultLine(const ItemResult& result) {
    return lineOf([&result] { return json::encode(result); });
}

std::optional<std::string> intentLine(const MoveIntent& intent) {
    return lineOf([&intent] {
        json::Json line = json::Json::object();
        line["intent"] = json::ObjectWriter{}
                             .put("itemID", intent.itemID)
                             .put("trashFolder", intent.trashFolder)
                             .put("name", intent.name)
                             .put("at", intent.at)
                             .put("bytes", intent.bytes)
                             .release();
        return line;
    });
}

std::optional<std::string> restoredLine(const Uuid& itemID, const std::string& path) {
    return lineOf([&] {
        json::Json line = json::Json::object();
        line["restored"] = json::ObjectWriter{}.put("itemID", itemID).put("path", path).release();
        return line;
    });
}

std::optional<std::string> text(const RunJournal& journal) {
    auto bytes = headerLine(journal.planID, journal.startedAt, journal.items);
    const auto add = [&bytes](const std::optional<std::string>& line) {
        if (bytes && line) {
            *bytes += *line;
        } else {
            bytes.reset();
        }
    };
    for (const ItemResult& result : journal.results) {
        add(resultLine(result));
    }
    for (const MoveIntent& intent : journal.intents) {
        add(intentLine(intent));
    }
    for (const auto& [itemID, path] : journal.restored) {
        add(restoredLine(itemID, path));
    }
    return bytes;
}

namespace {

/// Whether `result` is a move to the Trash that its run handed to a file system that did not answer in
/// time: it may have happened since.
bool isPendingMove(const ItemResult& result) {
    return result.status == ItemStatus::notYetKnown && result.item.operation == OperationKind::moveToTrash &&
           result.trashedPath && result.item.target.path;
}

/// Whether the journal settled a move as pending: a start looks for it even after a run that ended.
bool hasPendingMoves(const RunJournal& journal) {
    return std::any_of(journal.results.begin(), journal.results.end(), isPendingMove);
}

/// The last place announced for each item: an earlier name may have turned out taken.
std::map<Uuid, const MoveIntent*> lastIntents(const RunJournal& journal) {
    std::map<Uuid, const MoveIntent*> last;
    for (const MoveIntent& intent : journal.intents) {
        last.insert_or_assign(intent.itemID, &intent);
    }
    return last;
}

/// What a look at the Trash told of one journaled move.
enum class TrashLook {
    /// The Trash holds the item as ours.
    holds,
    /// It looked, and the item is not there as ours.
    lacks,
    /// It could not look: `reason` tells why (a file system that did not answer, a look that failed).
    cannotTell,
};

}  // namespace

std::vector<std::string> placesToCheck(const RunJournal& journal) {
    std::vector<std::string> places;
    if (journal.hasEnded() && !hasPendingMoves(journal)) {
        return places;
    }
    const std::map<Uuid, const ItemResult*> settled = firstResults(journal.results);
    const std::map<Uuid, const MoveIntent*> intents = lastIntents(journal);
    for (const PlanItem& item : journal.items) {
        if (const auto result = settled.find(item.id); result != settled.end()) {
            if (isPendingMove(*result->second) ||
                (!journal.hasEnded() && result->second->status == ItemStatus::succeeded &&
                 result->second->trashedPath)) {
                places.push_back(*result->second->trashedPath);
            }
        } else if (const auto intent = intents.find(item.id); intent != intents.end()) {
            places.push_back(intent->second->trashedPath());
        }
    }
    return places;
}

ExecutionReport recoveredReport(const RunJournal& journal, const std::string& dataHomePath,
                                FileSystemAnswers* answers, bool runMayBeHeld) {
    const std::map<Uuid, const ItemResult*> settled = firstResults(journal.results);
    ExecutionReport report = reportOf(journal, settled);
    if (journal.hasEnded() && !hasPendingMoves(journal)) {
        // Its history could not be saved: each result is what the run found at the move, and what
        // became of the item since is the Trash's to tell at put back.
        return report;
    }
    const std::map<Uuid, const MoveIntent*> intents = lastIntents(journal);
    // Every Trash the journal names is asked at once; one that does not answer in time cannot tell.
    if (answers != nullptr) {
        answers->askOnTheWays(placesToCheck(journal));
    }
    // Whether the Trash holds the item as ours, by the same check as put back; `reason` is set when it
    // cannot tell.
    const auto look = [&](const ItemResult& result, const std::string& trashedPath,
                          const std::optional<FileIdentity>& identity, std::optional<LocalizedText>& reason) {
        if (answers != nullptr && !answers->mayAsk(trashedPath)) {
            reason = LocalizedText{"exec.notYetKnown.trashDidNotAnswer",
                                   {trashedPath, answers->silentOnTheWay(trashedPath).value_or(trashedPath)}};
            return TrashLook::cannotTell;
        }
        const TrashedItemCheck check =
            checkTrashedItem({trashedPath, *result.item.target.path, identity}, dataHomePath, answers);
        if (check.verdict == TrashedItemVerdict::didNotAnswer ||
            check.verdict == TrashedItemVerdict::notAsked) {
            reason = LocalizedText{"exec.notYetKnown.trashDidNotAnswer",
                                   {trashedPath, check.silentMountPoint.value_or(trashedPath)}};
            return TrashLook::cannotTell;
        }
        if (check.verdict == TrashedItemVerdict::unreadable) {
            reason = LocalizedText{"exec.notYetKnown.trashUnreadable",
                                   {trashedPath, trash_reason::systemMessage(check.error)}};
            return TrashLook::cannotTell;
        }
        return check.isOurs() ? TrashLook::holds : TrashLook::lacks;
    };
    // A move that cannot be told yet keeps where it went (or was going), so that the item can be found
    // and put back, and the next start can check it again; it counts no bytes until then.
    const auto notYetKnown = [](ItemResult& result, const std::string& trashedPath, LocalizedText reason) {
        result.status = ItemStatus::notYetKnown;
        result.reason = std::move(reason);
        result.trashedPath = trashedPath;
        result.bytesMovedToTrash.reset();
    };
    // A run still held in another process is at its first item without a result, and goes no further:
    // it was told to stop.
    bool inFlightSeen = false;
    const LocalizedText mayStillGo{"exec.notYetKnown.runHeld", {}};
    for (ItemResult& result : report.items) {
        if (!settled.contains(result.item.id)) {
            const bool inFlight = runMayBeHeld && !std::exchange(inFlightSeen, true);
            const auto intent = intents.find(result.item.id);
            if (intent == intents.end() || !result.item.target.path) {
                if (inFlight) {
                    result.status = ItemStatus::notYetKnown;
                    result.reason = mayStillGo;
                }
                continue;
            }
            // The process died, or may still be held, between announcing the move and recording its
            // result: the Trash tells whether the rename happened.
            const MoveIntent& announced = *intent->second;
            const std::string trashedPath = announced.trashedPath();
            std::optional<LocalizedText> reason;
            const TrashLook seen = journal.restored.contains(result.item.id)
                                       ? TrashLook::holds
                                       : look(result, trashedPath, result.item.target.identity, reason);
            if (seen == TrashLook::lacks && !inFlight) {
                continue;
            }
            result.originalIdentity = result.item.target.identity;
            result.finishedAt = announced.at;
            report.finishedAt = std::max(report.finishedAt, announced.at);
            if (seen == TrashLook::holds) {
                result.status = ItemStatus::succeeded;
                result.reason.reset();
                result.trashedPath = trashedPath;
                result.bytesMovedToTrash = announced.bytes;
                continue;
            }
            // A rename still held in the kernel may yet happen.
            notYetKnown(result, trashedPath, reason.value_or(mayStillGo));
            continue;
        }
        if (isPendingMove(result) && !journal.restored.contains(result.item.id)) {
            // A rename handed to a file system that did not answer in time: the Trash tells whether it
            // happened since.
            std::optional<LocalizedText> reason;
            const std::string trashedPath = *result.trashedPath;
            const std::string silent = result.reason && result.reason->args.size() == 2 ? result.reason->args[1]
                                                                                         : trashedPath;
            switch (look(result, trashedPath, result.originalIdentity, reason)) {
            case TrashLook::holds:
                result.status = ItemStatus::succeeded;
                result.reason.reset();
                if (const auto intent = intents.find(result.item.id); intent != intents.end()) {
                    result.bytesMovedToTrash = intent->second->bytes;
                }
                break;
            case TrashLook::lacks:
                result.status = ItemStatus::failed;
                result.reason = LocalizedText{"exec.fail.moveDidNotAnswer", {silent}};
                result.trashedPath.reset();
                result.bytesMovedToTrash.reset();
                break;
            case TrashLook::cannotTell:
                notYetKnown(result, trashedPath, std::move(*reason));
                break;
            }
            continue;
        }
        // The other results of a run that ended stand as it found them.
        if (journal.hasEnded() || result.status != ItemStatus::succeeded ||
            result.item.operation != OperationKind::moveToTrash || journal.restored.contains(result.item.id)) {
            continue;
        }
        std::optional<LocalizedText> reason;
        const TrashLook seen = result.trashedPath && result.item.target.path
                                   ? look(result, *result.trashedPath, result.originalIdentity, reason)
                                   : TrashLook::lacks;
        if (seen == TrashLook::cannotTell) {
            notYetKnown(result, *result.trashedPath, std::move(*reason));
        } else if (seen == TrashLook::lacks) {
            result.status = ItemStatus::failed;
            result.reason = LocalizedText{"exec.fail.notInTrash", {}};
            result.trashedPath.reset();
            result.bytesMovedToTrash.reset();
        }
    }
    return report;
}

std::optional<RunJournal> parse(std::string_view bytes) {
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        lines.push_back(bytes.substr(0, end));
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    }
    if (lines.empty()) {
        return std::nullopt;
    }
    RunJournal journal;
    try {
        const json::Json header = json::Json::parse(lines.front());
        const json::ObjectReader reader(header);
        if (reader.required<std::int64_t>("version") != RunJournal::formatVersion) {
            return std::nullopt;
        }
        journal.planID = reader.required<Uuid>("planID");
        journal.startedAt = reader.required<Date>("startedAt");
        journal.items = reader.required<std::vector<PlanItem>>("items");
    } catch (const std::exception&) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
        try {
            const json::Json line = json::Json::parse(lines[i]);
            if (line.is_object() && line.contains("restored")) {
                const json::ObjectReader reader(line.at("restored"));
                journal.restored.insert_or_assign(reader.required<Uuid>("itemID"),
                                                  reader.required<std::string>("path"));
            } else if (line.is_object() && line.contains("intent")) {
                const json::ObjectReader reader(line.at("intent"));
                journal.intents.push_back(
                    MoveIntent{reader.required<Uuid>("itemID"), reader.required<std::string>("trashFolder"),
                               reader.required<std::string>("name"), reader.required<Date>("at"),
                               reader.optional<std::int64_t>("bytes")});
            } else {
                journal.results.push_back(json::decode<ItemResult>(line));
            }
        } catch (const std::exception&) {
            // A line cut short by the death of the writer; the others still count.
        }
    }
    return journal;
}

}  // namespace run_journal
}  // namespace tovra
