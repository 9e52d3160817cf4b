#include "app/model/AppModel.hpp"

#include <QThread>

#include <algorithm>
#include <future>
#include <utility>

#include "TovraCore/execution/RunJournalFile.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/MountTable.hpp"
#include "app/model/L10n.hpp"
#include "app/model/Publish.hpp"

namespace tovra::app {

AppModel::AppModel(AppEnvironment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {
    assertMainThread();
    homeForms_ = readHomeForms();
    hasFullDiskAccess_ = environment_.probeAccess && environment_.probeAccess();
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
    // The two largest files are read side by side.
    auto storedHistory =
        std::async(std::launch::async, [&stores = stores_] { return stores.history->loadResult(); });
    StoreLoad<ScanSession> session = stores_.session->loadResult();
    StoreLoad<HistoryLog> history = storedHistory.get();
    session_ = std::move(session.value);
    history_ = history.value.value_or(HistoryLog::empty());
    history_.prune(settings_.historyRetentionDays, environment_.now());
    setAsideUnreadableStores({settings.status, session.status, history.status});
    recoverInterruptedRuns();
    disk_ = environment_.readDisk();
    bool changed = followLoginItem();
    if (settings_.selectedRoots.empty()) {
        settings_.selectedRoots = defaultRoots();
        changed = true;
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
    scanWorker_.leave();
    executionWorker_.leave();
    leftRecordsWorker_.leave();
    // A run stopped here has moved items to the Trash whose report never reached the main thread: it
    // still goes into the history, so that they can be found and put back. A run left behind has not
    // handed one over; its journal is its record at the next start.
    std::optional<ExecutionReport> report;
    if (runHandOver_) {
        const std::lock_guard lock(runHandOver_->mutex);
        report = std::exchange(runHandOver_->report, std::nullopt);
    }
    if (report) {
        history_.record(std::move(*report), settings_.historyRetentionDays, environment_.now());
        if (stores_.history->save(history_)) {
            RunJournalFile::remove(runJournalPath());
        }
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

std::vector<std::string> AppModel::readHomeForms() const {
    std::vector<std::string> forms{environment_.home};
    const auto add = [&forms](const std::string& form) {
        if (std::find(forms.begin(), forms.end(), form) == forms.end()) {
            forms.push_back(form);
        }
    };
    if (environment_.userFolders) {
        for (const UserFolderPaths& folders : environment_.userFolders().forms()) {
            add(folders.home);
        }
    }
    // Every form names the one home, and the mounts show it at the same paths whichever form is asked.
    if (environment_.pathsShowing) {
        for (const std::string& path : environment_.pathsShowing(environment_.home)) {
            add(path);
        }
    }
    return forms;
}

std::vector<std::string> AppModel::defaultRoots() const {
    if (!environment_.userFolders) {
        return {};
    }
    // On the window's thread nothing is asked of a file system that may not answer: a folder whose way
    // leads onto one is taken as it is, and the scan asks that file system with its deadline.
    int error = 0;
    auto table = MountTable::readMountTable(error);
    const auto answers = FileSystemAnswers::askingNothing(
        table ? std::make_shared<const std::vector<MountTable::MountEntry>>(std::move(*table)) : nullptr);
    return defaultScanFolders(environment_.userFolders(), *answers);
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
    const bool access = environment_.probeAccess && environment_.probeAccess();
    publish(*this, hasFullDiskAccess_, access, &AppModel::hasFullDiskAccessChanged);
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
    publish(*this, disk_, std::move(disk), &AppModel::diskChanged);
}

void AppModel::resetFindingLists() {
    lists_.reset(session_ ? &session_->findings : nullptr,
                 ActiveProjects(settings_.activeProjects.begin(), settings_.activeProjects.end()), &rules_);
}

}  // namespace tovra::app
