#include "TovraCore/engine/DiskScanner.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "TovraCore/engine/DiskMetricsReader.hpp"
#include "TovraCore/engine/Finalizer.hpp"
#include "TovraCore/engine/InodeLedger.hpp"
#include "TovraCore/engine/LedgerTurns.hpp"
#include "TovraCore/engine/SafetyPolicy.hpp"
#include "TovraCore/engine/WalkPool.hpp"
#include "TovraCore/engine/WorkspaceInventory.hpp"
#include "TovraCore/model/Uuid.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/MountTable.hpp"
#include "TovraCore/platform/UserFolders.hpp"

namespace tovra {
namespace {

/// The output that stands for an adapter that failed instead of returning: one issue of its own.
AdapterOutput failedOutput(const ScannerAdapter& adapter) noexcept {
    try {
        const std::string id(adapter.id());
        return AdapterOutput{
            {},
            {ScanIssue{id, ScanIssueKind::other, std::nullopt, LocalizedText{"issue.adapterFailed", {id}}}}};
    } catch (...) {
        return {};
    }
}

/// Runs one adapter on a worker thread; nothing it throws leaves the thread. Once it has returned, the
/// adapters after it may claim the hard-linked files it did not.
AdapterOutput runGuarded(const ScannerAdapter& adapter, const ScanContext& context) noexcept {
    AdapterOutput output;
    try {
        output = adapter.scan(context);
    } catch (...) {
        output = failedOutput(adapter);
    }
    if (context.ledgerTurn) {
        context.ledgerTurn->turns->finish(context.ledgerTurn->position);
    }
    return output;
}

/// How many workers walk the scan's trees: as asked, at least one and at most one per core.
int poolSizeFor(const ScanOptions& options) {
    const int cores = WalkPool::defaultSize();
    return std::clamp(options.poolSize.value_or(cores), 1, cores);
}

/// Hands finished outputs from the adapter threads to the scan's thread, in the order they finish.
/// Every slot exists from the start, so posting never allocates and cannot fail on a worker thread.
class FinishedOutputs {
public:
    explicit FinishedOutputs(std::size_t adapterCount) : outputs_(adapterCount) {
        order_.reserve(adapterCount);
    }

    /// Called once per adapter index.
    void post(std::size_t index, AdapterOutput output) noexcept {
        {
            const std::lock_guard lock(mutex_);
            outputs_[index] = std::move(output);
            order_.push_back(index);
        }
        ready_.notify_one();
    }

    /// Waits for the next adapter to finish; returns its index and output.
    [[nodiscard]] std::pair<std::size_t, AdapterOutput> takeNext() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return taken_ < order_.size(); });
        const std::size_t index = order_[taken_++];
        return {index, std::move(outputs_[index])};
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<AdapterOutput> outputs_;
    std::vector<std::size_t> order_;
    std::size_t taken_ = 0;
};

/// Should the scan's thread leave early (an exception of the progress callback), the adapters still
/// running are told to stop and are waited for before the state they share goes away.
class StopAndJoin {
public:
    StopAndJoin(std::stop_source& stop, std::vector<std::jthread>& workers)
        : stop_(stop), workers_(workers) {}
    StopAndJoin(const StopAndJoin&) = delete;
    StopAndJoin& operator=(const StopAndJoin&) = delete;
    ~StopAndJoin() {
        if (std::any_of(workers_.begin(), workers_.end(), [](const auto& w) { return w.joinable(); })) {
            stop_.request_stop();
            for (auto& worker : workers_) {
                if (worker.joinable()) {
                    worker.join();
                }
            }
        }
    }

private:
    std::stop_source& stop_;
    std::vector<std::jthread>& workers_;
};

}  // namespace

ScanSession DiskScanner::scan(const ScanOptions& options, const std::vector<ProtectedEntry>& protectedEntries,
                              std::function<void(const ScanProgress&)> progress, std::stop_token stop) const {
    ScanSession session = ScanSession::begin(Uuid::random(), std::chrono::system_clock::now(),
                                             options.selectedRoots, rules.version);
    session.disk = DiskMetricsReader::read(DiskMetricsReader::homeVolumePath(home));
    for (const auto& rejection : rules.rejected) {
        session.issues.push_back(ScanIssue{"rules", ScanIssueKind::other, std::nullopt,
                                           LocalizedText{"issue.ruleRejected", {rejection.text()}}});
    }

    // The adapters share one stop source that the scan's own token triggers, so cancelling the scan
    // reaches every running adapter at once.
    std::stop_source adapterStop;
    const std::stop_callback forwardStop(stop, [&adapterStop] { adapterStop.request_stop(); });

    const std::size_t adapterCount = adapters.size();
    // The workers that walk the trees of the scan live as long as the scan, and no longer.
    const auto pool = std::make_shared<WalkPool>(poolSizeFor(options));
    const auto turns = std::make_shared<LedgerTurns>(adapterCount);

    ScanContext context;
    // One set of answers for the scan, shared by the user folders, the policy and the adapters.
    const auto answers = FileSystemAnswers::forThisProcess();
    context.folders = readUserFolders(home, *answers, stop);
    context.home = context.folders.home;
    context.options = options;
    context.rules = rules;
    // No walk of the scan waits on a share that stopped answering: the scan folders themselves are the
    // user's choice, and so are the file systems that hold the user's folders.
    std::vector<std::string> keptFolders = context.folders.paths();
    keptFolders.insert(keptFolders.end(), options.selectedRoots.begin(), options.selectedRoots.end());
    context.mountsNeverTouched = std::make_shared<const std::vector<std::string>>(
        MountTable::mountPointsThatMayNotAnswer(MountTable::readMountInfo(), keptFolders));
    context.inventory = WorkspaceInventory::build(options.selectedRoots, options, context.folders, stop,
                                                  pool.get(), context.mountsNeverTouched);
    context.policy = SafetyPolicy(context.folders, answers);
    context.processes = processListing ? processListing->list() : ProcessTable{{}, false};
    context.runner = runner;
    context.ledger = std::make_shared<InodeLedger>();
    context.pool = pool;
    context.now = std::chrono::system_clock::now();
    context.stop = adapterStop.get_token();

    const auto limit = static_cast<std::size_t>(std::max(maxConcurrentAdapters, 1));
    FinishedOutputs finished(adapterCount);
    std::vector<std::jthread> workers(adapterCount);
    const StopAndJoin joinOnExit(adapterStop, workers);

    std::size_t nextToStart = 0;
    std::size_t running = 0;
    const auto startNext = [&] {
        const std::size_t index = nextToStart++;
        ++running;
        try {
            // Each adapter has its own copy of the context, which knows its turn in the ledger.
            auto own = std::make_unique<ScanContext>(context);
            own->ledgerTurn = LedgerTurn{turns, index};
            workers[index] =
                std::jthread([&finished, own = std::move(own), index, adapter = adapters[index]] {
                    finished.post(index, runGuarded(*adapter, *own));
                });
        } catch (...) {
            // No thread to be had: the adapter counts as failed, and the scan goes on.
            turns->finish(index);
            finished.post(index, failedOutput(*adapters[index]));
        }
    };
    while (running < limit && nextToStart < adapterCount) {
        startNext();
    }

    std::vector<AdapterOutput> outputs;
    outputs.reserve(adapterCount);
    int completed = 0;
    while (running > 0) {
        auto [index, output] = finished.takeNext();
        if (workers[index].joinable()) {
            workers[index].join();
        }
        --running;
        outputs.push_back(std::move(output));
        ++completed;
        if (progress) {
            progress(ScanProgress{completed, static_cast<int>(adapterCount), std::nullopt});
        }
        if (!stop.stop_requested() && nextToStart < adapterCount) {
            startNext();
        }
    }

    std::vector<Finding> findings;
    for (auto& output : outputs) {
        std::move(output.findings.begin(), output.findings.end(), std::back_inserter(findings));
        std::move(output.issues.begin(), output.issues.end(), std::back_inserter(session.issues));
    }
    session.cancelled = stop.stop_requested() || context.inventory.cancelled;
    if (session.cancelled) {
        session.issues.push_back(ScanIssue{"scanner", ScanIssueKind::cancelled, std::nullopt,
                                           LocalizedText{"issue.cancelled", {}}});
    }
    session.findings = Finalizer::finalize(std::move(findings), protectedEntries);
    session.finishedAt = std::chrono::system_clock::now();
    return session;
}

}  // namespace tovra
