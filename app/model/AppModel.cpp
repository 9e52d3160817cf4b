#include "app/model/AppModel.hpp"

#include <QThread>

#include <algorithm>
#include <future>
#include <system_error>
#include <utility>

#include "TovraCore/execution/RunJournalFile.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/WatchedCalls.hpp"
#include "app/model/L10n.hpp"
#include "app/model/LooksAtOnce.hpp"
#include "app/model/Publish.hpp"

namespace tovra::app {

AppModel::AppModel(AppEnvironment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {
    assertMainThread();
    readHomeForms();
    probeAccess();
    if (environment_.loadRules) {
        rules_ = environment_.loadRules();
    }
    if (environment_.makeAnalysisStore) {
        ai_ = environment_.makeAnalysisStore(*this);
    }
    updater_ = new Updater(environment_.info, environment_.makeUpdateController, this);
    stores_ = environment_.openStores(environment_.dataFolder);

    // An unreadable file gives the defaults; it is kept aside below, and the user is told.
    StoreLoad<AppSettings> settings = stores_.settings->loadResult();
    settings_ = settings.value.value_or(AppSettings::defaults());
    L10n::apply(settings_.language);
    // The two largest files are read side by side, where a thread can be had.
    std::future<StoreLoad<HistoryLog>> storedHistory;
    try {
        storedHistory =
            std::async(std::launch::async, [&stores = stores_] { return stores.history->loadResult(); });
    } catch (const std::system_error&) {
        // No thread to be had: read one after the other.
    }
    StoreLoad<ScanSession> session = stores_.session->loadResult();
    StoreLoad<HistoryLog> history =
        storedHistory.valid() ? storedHistory.get() : stores_.history->loadResult();
    session_ = std::move(session.value);
    history_ = history.value.value_or(HistoryLog::empty());
    history_.prune(settings_.historyRetentionDays, environment_.now());
    setAsideUnreadableStores({settings.status, session.status, history.status});
    recoverInterruptedRuns();
    // A reading off the window's thread is the monitor's first tick, which otherwise takes this one.
    readDiskThen([this](std::optional<DiskMetrics> reading) {
        if (!monitorTimer_) {
            disk_ = std::move(reading);
        } else if (reading) {
            applyMonitorReading(std::move(*reading));
        }
    });
    bool changed = followLoginItem();
    if (settings_.selectedRoots.empty()) {
        if (auto roots = defaultRootsAtOnce()) {
            settings_.selectedRoots = std::move(*roots);
            changed = true;
        } else {
            readDefaultRootsOffThread();
        }
    }
    if (changed) {
        stores_.settings->save(settings_);
    }
    resetFindingLists();
    startMonitor();

    if (session_ && session_->ruleSetVersion != rules_.version && settings_.onboardingCompleted) {
        // After the constructor has returned and the views are connected; dropped with the model.
        QTimer::singleShot(0, this, &AppModel::startScan);
    }
}

AppModel::~AppModel() {
    // No thread of the model reaches it from here on, whatever becomes of the thread.
    link_->cut();
    // Both first asked to stop, so that they wind down together, then waited for; one held in the
    // kernel by a share that does not answer is left to end alone.
    scanWorker_.requestStop();
    executionWorker_.requestStop();
    leftRecordsWorker_.requestStop();
    const auto deadline = std::chrono::steady_clock::now() + kEndPatience;
    scanWorker_.waitUntil(deadline);
    executionWorker_.waitUntil(deadline);
    leftRecordsWorker_.waitUntil(deadline);
    restoreLook_.waitUntil(deadline);
    scanWorker_.leave();
    executionWorker_.leave();
    leftRecordsWorker_.leave();
    // An item put back while the model went is noted like any other put back; nothing is announced
    // from here on.
    std::optional<std::pair<Uuid, std::string>> putBack;
    if (restoreHandOver_) {
        const auto outcome = takeRestoreOutcome(*restoreHandOver_);
        if (outcome && outcome->kind == RestoreOutcome::Kind::restored && outcome->restoredPath) {
            putBack = {restoreHandOver_->itemID, *outcome->restoredPath};
            history_.noteRestored(putBack->first, putBack->second);
        }
    }
    // A run stopped here has moved items to the Trash whose report never reached the main thread: it
    // still goes into the history, so that they can be found and put back. A run left behind has not
    // handed one over; its journal is its record at the next start.
    std::optional<ExecutionReport> report;
    if (runHandOver_) {
        const std::lock_guard lock(runHandOver_->mutex);
        report = std::exchange(runHandOver_->report, std::nullopt);
    }
    if (report) {
        // Until the history is saved, the journal is the run's only record on the disk.
        journalsAwaitingSave_.insert_or_assign(report->planID, runJournalPath());
        history_.record(std::move(*report), settings_.historyRetentionDays, environment_.now());
    }
    if (!report && !putBack) {
        return;
    }
    if (stores_.history->save(history_)) {
        for (const auto& [planID, path] : journalsAwaitingSave_) {
            RunJournalFile::remove(path);
        }
    } else if (putBack) {
        carryPutBackInKeptJournal(putBack->first, putBack->second);
    }
}

void AppModel::setAsideUnreadableStores(const std::array<StoreLoadStatus, 3>& loaded) {
    const Date now = environment_.now();
    const auto keep = [&](StoreLoadStatus status, auto& store, const char* fileName) {
        if (status != StoreLoadStatus::unreadable) {
            return;
        }
        if (auto keptAt = store.setAsideIfUnreadable(now)) {
            setAsideFiles_.push_back({fileName, std::move(*keptAt)});
        }
    };
    keep(loaded[0], *stores_.settings, AppStores::kSettingsFileName);
    keep(loaded[1], *stores_.session, AppStores::kSessionFileName);
    keep(loaded[2], *stores_.history, HistoryLog::fileName.data());
}

void AppModel::noteSetAside(SetAsideFile file) {
    assertMainThread();
    std::vector<SetAsideFile> files = setAsideFiles_;
    files.push_back(std::move(file));
    publish(*this, setAsideFiles_, std::move(files), &AppModel::setAsideFilesChanged);
}

void AppModel::dismissSetAsideFiles() {
    assertMainThread();
    publish(*this, setAsideFiles_, std::vector<SetAsideFile>{}, &AppModel::setAsideFilesChanged);
}

void AppModel::assertMainThread() const {
    Q_ASSERT_X(QThread::currentThread() == thread(), "AppModel", "used off the main thread");
}

bool AppModel::answersAtOnce(const std::string& path) const {
    return !environment_.answersAtOnce || environment_.answersAtOnce(path);
}

void AppModel::readHomeForms() {
    homeForms_ = {environment_.home};
    if (environment_.userFolders) {
        // The links' texts as far as the disks that always answer hold them.
        std::vector<std::string> forms;
        for (const UserFolderPaths& folders : environment_.userFolders(*answersAskingNothing()).forms()) {
            forms.push_back(folders.home);
        }
        addHomeForms(forms);
    }
    // Every form names the one home, and the mounts show it at the same paths whichever form is asked.
    if (!environment_.pathsShowing) {
        return;
    }
    if (answersAtOnce(environment_.home)) {
        addHomeForms(environment_.pathsShowing(environment_.home));
        return;
    }
    noteLookStart(homeFormsLook_.start(
        link_,
        [pathsShowing = environment_.pathsShowing, home = environment_.home, deadline = environment_.answerDeadline] {
            const auto answers = FileSystemAnswers::forThisProcess(deadline);
            const WatchScope watch(*answers);
            return pathsShowing(home);
        },
        [this](const std::vector<std::string>& paths) { addHomeForms(paths); }));
}

void AppModel::addHomeForms(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (std::find(homeForms_.begin(), homeForms_.end(), path) == homeForms_.end()) {
            homeForms_.push_back(path);
        }
    }
}

void AppModel::probeAccess() {
    if (!environment_.probeAccess) {
        publish(*this, hasFullDiskAccess_, false, &AppModel::hasFullDiskAccessChanged);
        return;
    }
    if (answersAtOnce(environment_.home)) {
        publish(*this, hasFullDiskAccess_, environment_.probeAccess(), &AppModel::hasFullDiskAccessChanged);
        return;
    }
    const auto probe = [probeAccess = environment_.probeAccess, deadline = environment_.answerDeadline] {
        const auto answers = FileSystemAnswers::forThisProcess(deadline);
        const WatchScope watch(*answers);
        return probeAccess();
    };
    noteLookStart(accessLook_.start(link_, probe, [this](bool access) {
        publish(*this, hasFullDiskAccess_, access, &AppModel::hasFullDiskAccessChanged);
    }));
}

void AppModel::readDiskThen(std::function<void(std::optional<DiskMetrics>)> take) {
    if (answersAtOnce(environment_.home)) {
        take(environment_.readDisk());
        return;
    }
    noteLookStart(diskLook_.start(
        link_,
        [readDisk = environment_.readDisk, deadline = environment_.answerDeadline] {
            const auto answers = FileSystemAnswers::forThisProcess(deadline);
            const WatchScope watch(*answers);
            return readDisk();
        },
        [this, take = std::move(take), readings = diskReadings_](std::optional<DiskMetrics> reading) {
            if (readings == diskReadings_) {
                take(std::move(reading));
            }
        }));
}

std::optional<std::vector<std::string>> AppModel::defaultRootsAtOnce() const {
    if (!environment_.userFolders) {
        return std::vector<std::string>{};
    }
    // On the window's thread nothing is asked of a file system that may not answer. Where the folders'
    // file or one of the folders lies across one, they are read where the deadline may be waited for.
    const auto answers = answersAskingNothing();
    const UserFolders folders = environment_.userFolders(*answers);
    for (const std::string* path :
         {&folders.configHome, &folders.desktop, &folders.documents, &folders.downloads}) {
        if (!answersAtOnce(*path)) {
            return std::nullopt;
        }
    }
    return defaultScanFolders(folders, *answers);
}

void AppModel::readDefaultRootsOffThread() {
    const LookStart started = rootsLook_.start(
        link_,
        [userFolders = environment_.userFolders, deadline = environment_.answerDeadline] {
            const auto answers = FileSystemAnswers::forThisProcess(deadline);
            const WatchScope watch(*answers);
            return defaultScanFolders(userFolders(*answers), *answers);
        },
        [this](std::vector<std::string> roots) {
            // Folders the user chose meanwhile stay.
            if (settings_.selectedRoots.empty()) {
                AppSettings settings = settings_;
                settings.selectedRoots = std::move(roots);
                setSettings(std::move(settings));
            }
            if (std::exchange(scanAfterRoots_, false)) {
                startScan();
            }
        });
    noteLookStart(started);
    rootsUnread_ = started == LookStart::noThread;
}

void AppModel::noteLookStart(LookStart start) {
    if (start == LookStart::busy) {
        return;
    }
    ThreadRefusals refusals = threadRefusals_;
    refusals.looks = start == LookStart::noThread;
    noteThreadRefusals(refusals);
}

void AppModel::noteThreadRefusals(ThreadRefusals refusals) {
    publish(*this, threadRefusals_, refusals, &AppModel::threadRefusalsChanged);
}

void AppModel::setSettings(AppSettings settings) {
    assertMainThread();
    assignSettings(std::move(settings));
    stores_.settings->save(settings_);
}

void AppModel::clearSelection() {
    assertMainThread();
    assignSelection({});
}

void AppModel::setExecution(ExecutionState execution) {
    assertMainThread();
    publish(*this, execution_, std::move(execution), &AppModel::executionChanged);
}

void AppModel::setSidebar(std::optional<SidebarItem> sidebar) {
    assertMainThread();
    if (publish(*this, sidebar_, sidebar, &AppModel::sidebarChanged)) {
        setFocusedFindingID(std::nullopt);
    }
}

void AppModel::setFocusedFindingID(std::optional<std::string> id) {
    assertMainThread();
    publish(*this, focusedFindingID_, std::move(id), &AppModel::focusedFindingIDChanged);
}

void AppModel::setSearchQuery(QString query) {
    assertMainThread();
    publish(*this, searchQuery_, std::move(query), &AppModel::searchQueryChanged);
}

void AppModel::setCategorySheet(std::optional<FindingCategory> category) {
    assertMainThread();
    publish(*this, categorySheet_, category, &AppModel::categorySheetChanged);
}

void AppModel::setExpandedGroups(std::set<std::string> groups) {
    assertMainThread();
    publish(*this, expandedGroups_, std::move(groups), &AppModel::expandedGroupsChanged);
}

void AppModel::refreshFullDiskAccess() {
    assertMainThread();
    probeAccess();
}

void AppModel::assignSettings(AppSettings settings) {
    if (settings == settings_) {
        return;
    }
    const bool projectsChanged = settings.activeProjects != settings_.activeProjects;
    settings_ = std::move(settings);
    if (projectsChanged) {
        resetFindingLists();
    }
    emit settingsChanged();
}

void AppModel::assignSession(std::optional<ScanSession> session) {
    session_ = std::move(session);
    search_.clear();
    names_.clear();
    resetFindingLists();
    emit sessionChanged();
}

void AppModel::assignScanState(ScanState state) {
    publish(*this, scanState_, state, &AppModel::scanStateChanged);
}

void AppModel::assignSelection(FindingIDs selection) {
    publish(*this, selection_, std::move(selection), &AppModel::selectionChanged);
}

void AppModel::assignManualOverrides(FindingIDs overrides) {
    publish(*this, manualOverrides_, std::move(overrides), &AppModel::manualOverridesChanged);
}

void AppModel::assignDisk(std::optional<DiskMetrics> disk) {
    ++diskReadings_;
    publish(*this, disk_, std::move(disk), &AppModel::diskChanged);
}

void AppModel::resetFindingLists() {
    lists_.reset(session_ ? &session_->findings : nullptr,
                 ActiveProjects(settings_.activeProjects.begin(), settings_.activeProjects.end()), &rules_);
}

}  // namespace tovra::app
