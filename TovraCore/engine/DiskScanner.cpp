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
#include "TovraCore/platform/LinkTexts.hpp"
#include "TovraCore/platform/MountTable.hpp"
#include "TovraCore/platform/TextHelpers.hpp"
#include "TovraCore/platform/UserFolders.hpp"
#include "TovraCore/platform/WatchedCalls.hpp"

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

/// The scan folders resolved to their real paths, and what the scan tells of them.
struct ScanFolders {
    /// In the order given; a folder that does not resolve is left out, one whose way reaches a file
    /// system that did not answer is kept as far as it was read.
    std::vector<std::string> resolved;
    /// Those of `resolved` that the scan walks: every file system on their ways answered.
    std::vector<std::string> walked;
    /// The folders as given whose ways reached a file system that did not answer.
    std::vector<std::string> notAnswering;
    /// The folders as given that lead nowhere: missing, or a part of their way cannot be looked at.
    std::vector<std::string> notFound;
};

ScanFolders resolvedScanFolders(const std::vector<std::string>& folders, FileSystemAnswers& answers,
                                const std::stop_token& stop) {
    ScanFolders scanFolders;
    for (const std::string& folder : folders) {
        auto way = followLinkTexts(folder, {answers, stop});
        if (!way) {
            scanFolders.notFound.push_back(folder);
            continue;
        }
        if (way->isUnread) {
            scanFolders.notAnswering.push_back(folder);
        } else {
            scanFolders.walked.push_back(way->path);
        }
        scanFolders.resolved.push_back(std::move(way->path));
    }
    return scanFolders;
}

/// A scan folder that is gone (a folder renamed, a disk unplugged, a default folder the user never had)
/// is named, so that the user sees why nothing of it was scanned.
ScanIssue notFoundIssue(const std::string& folder) {
    return ScanIssue{"scanner", ScanIssueKind::other, folder,
                     LocalizedText{"issue.scanFolderNotFound", {folder}}};
}

ScanIssue notAnsweringIssue(const std::string& folder) {
    return ScanIssue{"scanner", ScanIssueKind::timeout, folder,
                     LocalizedText{"issue.didNotAnswer", {folder}}};
}

/// What a file system mounted at `mountPoint` that did not answer keeps the scan from: the walked scan
/// folders that lie on it, or it itself where it lies inside one.
std::vector<std::string> foldersOnOrInside(const std::string& mountPoint, const ScanFolders& scanFolders) {
    std::vector<std::string> folders;
    std::copy_if(scanFolders.walked.begin(), scanFolders.walked.end(), std::back_inserter(folders),
                 [&](const std::string& root) { return isAtOrBelow(root, mountPoint); });
    if (folders.empty() && std::any_of(scanFolders.walked.begin(), scanFolders.walked.end(),
                                       [&](const std::string& root) { return isBelow(mountPoint, root); })) {
        folders.push_back(mountPoint);
    }
    return folders;
}

/// The issues of what the scan could not look at because it did not answer: the scan folders, the file
/// systems mounted inside the walked ones, and the user's base folders that the adapters look into.
std::vector<ScanIssue> notAnsweringIssues(const ScanFolders& scanFolders, const UserFolders& folders,
                                          FileSystemAnswers& answers, const std::stop_token& stop) {
    std::vector<std::string> named = scanFolders.notAnswering;
    for (const std::string& mountPoint : answers.silentMountPoints()) {
        for (std::string& folder : foldersOnOrInside(mountPoint, scanFolders)) {
            if (std::find(named.begin(), named.end(), folder) == named.end()) {
                named.push_back(std::move(folder));
            }
        }
    }
    for (const std::string* folder :
         {&folders.home, &folders.cacheHome, &folders.configHome, &folders.dataHome, &folders.stateHome}) {
        const auto way = followLinkTexts(*folder, {answers, stop});
        if (way && way->isUnread && std::find(named.begin(), named.end(), *folder) == named.end()) {
            named.push_back(*folder);
        }
    }
    std::vector<ScanIssue> issues;
    for (const std::string& folder : named) {
        issues.push_back(notAnsweringIssue(folder));
    }
    return issues;
}

/// The issues of the file systems that stopped answering while the adapters looked (a request of theirs
/// out past its deadline), after the `before` first silent ones, which were named already: the scan
/// folders that lie there or the mount point inside one, else the mount point itself. What the walks
/// could not read there is told by these, not as unreadable.
void nameLaterSilence(const ScanFolders& scanFolders, const FileSystemAnswers& answers, std::size_t before,
                      std::vector<ScanIssue>& issues) {
    const std::vector<std::string> silent = answers.silentMountPoints();
    std::erase_if(issues, [&](const ScanIssue& issue) {
        return issue.kind == ScanIssueKind::permissionDenied && issue.path &&
               std::any_of(silent.begin(), silent.end(), [&](const std::string& mountPoint) {
                   return isAtOrBelow(*issue.path, mountPoint);
               });
    });
    for (std::size_t i = std::min(before, silent.size()); i < silent.size(); ++i) {
        std::vector<std::string> folders = foldersOnOrInside(silent[i], scanFolders);
        if (folders.empty()) {
            folders.push_back(silent[i]);
        }
        for (const std::string& folder : folders) {
            const bool isNamed = std::any_of(issues.begin(), issues.end(), [&](const ScanIssue& issue) {
                return issue.kind == ScanIssueKind::timeout && issue.path == folder;
            });
            if (!isNamed) {
                issues.push_back(notAnsweringIssue(folder));
            }
        }
    }
}

/// The mount points of the file systems in `table` that may not answer, sorted, each once, which the
/// walks look at only once `answers` let them.
MountPointsNeverTouched mountsToAsk(const std::shared_ptr<FileSystemAnswers>& answers, std::stop_token stop) {
    std::vector<std::string> mountPoints;
    if (const FileSystemAnswers::Table table = answers->table()) {
        for (const MountTable::MountEntry& entry : *table) {
            if (MountTable::mayNotAnswer(entry.fileSystemType)) {
                mountPoints.push_back(entry.mountPoint);
            }
        }
    }
    std::sort(mountPoints.begin(), mountPoints.end());
    mountPoints.erase(std::unique(mountPoints.begin(), mountPoints.end()), mountPoints.end());
    return std::make_shared<const MountsThatMayNotAnswer>(
        MountsThatMayNotAnswer{std::move(mountPoints), answers, std::move(stop)});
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
    const auto startedAt = std::chrono::system_clock::now();
    // One set of answers for the whole scan, shared by the user folders, the policy, the walks and the
    // adapters. What the scan is sure to look at is asked at once, one deadline for every share: the
    // scan folders and the file systems mounted inside them, and the user's folders. The rest is asked
    // when a look first reaches it.
    // The scan's stop ends every question of the scan, also those asked where no stop is passed on.
    const auto answers = FileSystemAnswers::forThisProcess(options.answerDeadline, stop);
    // Every call of the scan on a file system that may not answer is watched by them: of this thread,
    // of each adapter's and of the walks'.
    const WatchScope watch(*answers);
    askAlongTheWays(userFoldersFor(home, XdgBaseVariables::fromEnvironment(), {}).paths(),
                    options.selectedRoots, *answers, stop);
    const ScanFolders scanFolders = resolvedScanFolders(options.selectedRoots, *answers, stop);

    ScanSession session = ScanSession::begin(Uuid::random(), startedAt, scanFolders.resolved, rules.version);
    if (const auto realHome = followLinkTexts(home, {*answers, stop}); realHome && !realHome->isUnread) {
        session.disk = DiskMetricsReader::read(DiskMetricsReader::homeVolumePath(realHome->path));
    }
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
    const auto pool = std::make_shared<WalkPool>(poolSizeFor(options), WalkPool::HandOff::whenIdle, answers);
    const auto turns = std::make_shared<LedgerTurns>(adapterCount);

    ScanContext context;
    context.folders = readUserFolders(home, *answers, stop);
    context.home = context.folders.home;
    context.options = options;
    context.options.selectedRoots = scanFolders.resolved;
    context.rules = rules;
    // No walk of the scan waits on a share that stopped answering: a walk looks at a mount point of one
    // that may not answer only once it has answered.
    context.mountsNeverTouched = mountsToAsk(answers, adapterStop.get_token());
    context.inventory = WorkspaceInventory::build(scanFolders.walked, context.options, context.folders, stop,
                                                  pool.get(), context.mountsNeverTouched);
    context.answers = answers;
    context.policy = SafetyPolicy(context.folders, *answers);
    for (const std::string& folder : scanFolders.notFound) {
        session.issues.push_back(notFoundIssue(folder));
    }
    for (ScanIssue& issue : notAnsweringIssues(scanFolders, context.folders, *answers, stop)) {
        session.issues.push_back(std::move(issue));
    }
    const std::size_t silentBeforeAdapters = answers->silentMountPoints().size();
    for (const std::string& folder : context.inventory.otherFileSystems) {
        session.issues.push_back(ScanIssue{"scanner", ScanIssueKind::other, folder,
                                           LocalizedText{"issue.otherFileSystemNotScanned", {folder}}});
    }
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
                    const WatchScope watch(*own->answers);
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
    nameLaterSilence(scanFolders, *answers, silentBeforeAdapters, session.issues);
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
