// Runs one full scan the way tovra-scan does and prints where its wall time goes: the disk reading and
// the inventory walk, the process listing, each adapter from its start to its end (three run at a time,
// so their spans overlap), the finalisation (merge, protections, nesting, ranking) and the JSON encoding
// of the session.
//
//   scan-phases [--pool-size N] HOME [FOLDER]...
//
// FOLDERs are the scan folders; the large-file threshold is the application's default. --pool-size sets how
// many threads walk the file trees (by default one per core).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <utility>
#include <vector>

#include "TovraCore/adapters/AppScan.hpp"
#include "TovraCore/adapters/DefaultAdapters.hpp"
#include "TovraCore/engine/SystemProcessListing.hpp"
#include "TovraCore/model/AppSettings.hpp"
#include "TovraCore/model/Json.hpp"
#include "TovraCore/platform/FS.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// One stretch of the run: its label, its start and end on the steady clock, and the findings it
// produced, which is 0 for phases that report none.
struct Span {
    std::string name;
    Clock::time_point start;
    Clock::time_point end;
    std::size_t findings = 0;
};

/// The spans recorded by the adapters' threads.
class Timeline {
public:
    // Called from the threads that run adapters and the process listing, so the lock keeps
    // concurrent appends apart; spans land in the order they finish, not the order they started.
    void record(Span span) {
        const std::lock_guard lock(mutex_);
        spans_.push_back(std::move(span));
    }
    // Returns a copy taken under the lock, so main can add its derived spans without touching the
    // shared vector.
    [[nodiscard]] std::vector<Span> spans() const {
        const std::lock_guard lock(mutex_);
        return spans_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Span> spans_;
};

class TimedAdapter final : public tovra::ScannerAdapter {
public:
    TimedAdapter(std::shared_ptr<const tovra::ScannerAdapter> inner, std::shared_ptr<Timeline> timeline)
        : inner_(std::move(inner)), timeline_(std::move(timeline)) {}

    [[nodiscard]] std::string_view id() const override { return inner_->id(); }

    // The span covers only the inner scan; recording it happens after the end time is taken.
    [[nodiscard]] tovra::AdapterOutput scan(const tovra::ScanContext& context) const override {
        const auto start = Clock::now();
        tovra::AdapterOutput output = inner_->scan(context);
        timeline_->record({"adapter " + std::string(id()), start, Clock::now(), output.findings.size()});
        return output;
    }

private:
    std::shared_ptr<const tovra::ScannerAdapter> inner_;
    std::shared_ptr<Timeline> timeline_;
};

// Runs the system listing unchanged and records its span; main takes that span's start as the end
// of the disk-reading phase.
class TimedListing final : public tovra::ProcessListing {
public:
    explicit TimedListing(std::shared_ptr<Timeline> timeline) : timeline_(std::move(timeline)) {}

    [[nodiscard]] tovra::ProcessTable list() const override {
        const auto start = Clock::now();
        tovra::ProcessTable table = tovra::SystemProcessListing{}.list();
        timeline_->record({"process listing", start, Clock::now(), 0});
        return table;
    }

private:
    std::shared_ptr<Timeline> timeline_;
};

}  // namespace

int main(int argc, char** argv) {
    std::optional<int> poolSize;
    int first = 1;
    // --pool-size is recognised only as the first argument; atoi gives 0 for a non-number, which
    // the check below rejects.
    if (argc > 2 && std::string_view(argv[1]) == "--pool-size") {
        poolSize = std::atoi(argv[2]);
        first = 3;
    }
    // Exits with 2 when no HOME follows the options or the pool size is under 1, e.g. "scan-phases
    // --pool-size 0 /home/u".
    if (argc <= first || (poolSize && *poolSize < 1)) {
        std::fputs("usage: scan-phases [--pool-size N] HOME [FOLDER]...\n", stderr);
        return 2;
    }
    const auto home = tovra::FS::canonicalPath(argv[first]);
    if (!home || !tovra::FS::isDirectory(*home)) {
        std::fprintf(stderr, "scan-phases: the home folder %s is not a folder\n", argv[first]);
        return 2;
    }
    // Every argument after HOME is a scan folder; there may be none.
    const std::vector<std::string> folders(argv + first + 1, argv + argc);

    auto timeline = std::make_shared<Timeline>();
    std::vector<std::shared_ptr<const tovra::ScannerAdapter>> adapters;
    // Every default adapter is wrapped, and all of the wrappers record into the one timeline.
    for (auto& adapter : tovra::DefaultAdapters::all()) {
        adapters.push_back(std::make_shared<TimedAdapter>(std::move(adapter), timeline));
    }
    const tovra::DiskScanner scanner = tovra::appScanner(std::move(adapters), tovra::RuleBook::load(),
                                                         std::make_shared<TimedListing>(timeline), *home);
    tovra::ScanOptions options = tovra::appScanOptions(folders, tovra::AppSettings{}.largeFileThresholdMB);
    // An empty value leaves the thread count at the scanner's default.
    options.poolSize = poolSize;

    const auto scanStart = Clock::now();
    // Only the scan lies between scanStart and scanEnd; the encoding is timed on its own after it.
    const tovra::ScanSession session = scanner.scan(options, {}, nullptr, {});
    const auto scanEnd = Clock::now();
    const auto text = tovra::json::encodeDocument(session);
    const auto encoded = Clock::now();

    std::vector<Span> spans = timeline->spans();
    // Both start at scanStart, so if no listing or adapter span was recorded the derived phases
    // still have a defined bound.
    Clock::time_point listingStart = scanStart;
    Clock::time_point lastAdapterEnd = scanStart;
    for (const auto& span : spans) {
        // Spans are told apart by name: any span not named "process listing" counts as an
        // adapter's, and the latest adapter end bounds the finalisation.
        if (span.name == "process listing") {
            listingStart = span.start;
        } else {
            lastAdapterEnd = std::max(lastAdapterEnd, span.end);
        }
    }
    // Derived phases: the disk phase runs from the scan start to the listing start, and
    // finalisation from the last adapter end to the scan end, e.g. adapters done at 840 ms and the
    // scan at 910 ms give 70 ms; its findings are the session's final count.
    spans.insert(spans.begin(), {"disk reading, inventory walk", scanStart, listingStart, 0});
    spans.push_back({"finalisation", lastAdapterEnd, scanEnd, session.findings.size()});
    spans.push_back({"JSON encoding", scanEnd, encoded, 0});

    // Every time is an offset from scanStart, so the first row always starts at 0.
    const auto ms = [&](Clock::time_point t) {
        return std::chrono::duration<double, std::milli>(t - scanStart).count();
    };
    std::printf("%-30s %9s %9s %9s %9s\n", "phase", "from ms", "to ms", "took ms", "findings");
    for (const auto& span : spans) {
        std::printf("%-30s %9.1f %9.1f %9.1f %9zu\n", span.name.c_str(), ms(span.start), ms(span.end),
                    ms(span.end) - ms(span.start), span.findings);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("total %.1f ms, session JSON %zu bytes, peak resident memory %ld KiB\n", ms(encoded),
                text ? text->size() : 0, usage.ru_maxrss);
    // Exits with 1 when the session could not be encoded; the table is still printed, with 0
    // bytes.
    return text ? 0 : 1;
}
