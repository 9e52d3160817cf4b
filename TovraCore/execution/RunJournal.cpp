#include "TovraCore/execution/RunJournal.hpp"

#include <algorithm>
#include <map>

#include "TovraCore/model/Json.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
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

ExecutionReport recoveredReport(const RunJournal& journal, const std::string& dataHomePath,
                                FileSystemAnswers* answers) {
    const std::map<Uuid, const ItemResult*> settled = firstResults(journal.results);
    ExecutionReport report = reportOf(journal, settled);
    if (journal.hasEnded()) {
        // Its history could not be saved: each result is what the run found at the move, and what
        // became of the item since is the Trash's to tell at put back.
        return report;
    }
    // The last place announced for each item counts: an earlier name may have turned out taken.
    std::map<Uuid, const MoveIntent*> lastIntents;
    for (const MoveIntent& intent : journal.intents) {
        lastIntents.insert_or_assign(intent.itemID, &intent);
    }
    std::vector<std::string> trashedPaths;
    for (const ItemResult& result : report.items) {
        if (result.trashedPath) {
            trashedPaths.push_back(*result.trashedPath);
        } else if (const auto intent = lastIntents.find(result.item.id); intent != lastIntents.end()) {
            trashedPaths.push_back(intent->second->trashedPath());
        }
    }
    // Every Trash the journal names is asked at once; one that does not answer in time cannot tell.
    if (answers != nullptr) {
        answers->askOnTheWays(trashedPaths);
    }
    const auto silentOnTheWay = [answers](const std::string& path) -> std::optional<std::string> {
        if (answers == nullptr || answers->mayAsk(path)) {
            return std::nullopt;
        }
        return answers->silentOnTheWay(path).value_or(path);
    };
    const auto uncheckable = [](ItemResult& result, const std::string& trashedPath,
                                const std::string& silent) {
        result.status = ItemStatus::failed;
        result.reason = LocalizedText{"exec.fail.trashDidNotAnswer", {trashedPath, silent}};
        result.trashedPath.reset();
        result.bytesMovedToTrash.reset();
    };
    for (ItemResult& result : report.items) {
        if (!settled.contains(result.item.id)) {
            const auto intent = lastIntents.find(result.item.id);
            if (intent == lastIntents.end() || !result.item.target.path) {
                continue;
            }
            // The process died between announcing the move and recording its result: the Trash tells
            // whether the rename happened.
            const MoveIntent& announced = *intent->second;
            const std::string trashedPath = announced.trashedPath();
            const bool restored = journal.restored.contains(result.item.id);
            if (const auto silent = restored ? std::nullopt : silentOnTheWay(trashedPath)) {
                uncheckable(result, trashedPath, *silent);
                continue;
            }
            if (restored ||
                checkTrashedItem({trashedPath, *result.item.target.path, result.item.target.identity},
                                 dataHomePath, answers)
                    .isOurs()) {
                result.status = ItemStatus::succeeded;
                result.reason.reset();
                result.trashedPath = trashedPath;
                result.originalIdentity = result.item.target.identity;
                result.bytesMovedToTrash = announced.bytes;
                result.finishedAt = announced.at;
                report.finishedAt = std::max(report.finishedAt, announced.at);
            }
            continue;
        }
        if (result.status != ItemStatus::succeeded || result.item.operation != OperationKind::moveToTrash ||
            journal.restored.contains(result.item.id)) {
            continue;
        }
        if (const auto silent = result.trashedPath ? silentOnTheWay(*result.trashedPath) : std::nullopt) {
            uncheckable(result, *result.trashedPath, *silent);
            continue;
        }
        const bool confirmed =
            result.trashedPath && result.item.target.path &&
            checkTrashedItem({*result.trashedPath, *result.item.target.path, result.originalIdentity},
                             dataHomePath, answers)
                .isOurs();
        if (!confirmed) {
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
