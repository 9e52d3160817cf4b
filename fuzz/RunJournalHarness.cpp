// The journal of a cleanup run, as the next start-up reads it after the process died. A journal that
// reads is written back and reads back equal, and its report holds each plan item once, in plan
// order, with every item that has no result cancelled.

#include <algorithm>

#include "FuzzCheck.hpp"
#include "TovraCore/execution/RunJournal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovra;
    using fuzz::check;
    const auto journal = run_journal::parse(fuzz::textOf(data, size));
    if (!journal) {
        return 0;
    }
    const ExecutionReport report = journal->report();
    check(report.planID == journal->planID, "the report is the journal's plan's");
    check(report.items.size() == journal->items.size(), "the report has one result per plan item");
    for (std::size_t i = 0; i < report.items.size(); ++i) {
        const ItemResult& result = report.items[i];
        check(result.item.id == journal->items[i].id, "the report keeps plan order");
        const bool journaled =
            std::any_of(journal->results.begin(), journal->results.end(),
                        [&result](const ItemResult& other) { return other.item.id == result.item.id; });
        check(journaled || result.status == ItemStatus::cancelled, "an item without a result is cancelled");
    }

    const auto text = run_journal::text(*journal);
    check(text.has_value(), "a journal that reads can be written back");
    check(run_journal::parse(*text) == journal, "a written journal reads back equal");
    return 0;
}
