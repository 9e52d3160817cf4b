#pragma once

// The application's one model: it owns every piece of app state (settings, last session, scan and
// execution state, selection and manual overrides, history, disk reading, navigation, the access flag),
// the rule book, the stores, the analysis store and the update wrapper, and it drives the scans, the
// cleanup runs, restores, protections, the disk monitor and the login item.
//
// Each published value is a private member with a const getter and a signal of its own, emitted after
// the change and only when the value really changed. Everything here belongs to the main thread: every
// mutator asserts it, and nothing here waits on a file system that may not answer. The scan and the
// cleanup run each run on a thread the model owns (`ModelWorker`); their progress and results come
// back as queued calls. So do the looks at the home, its disk, the login item, the user's folders and
// a put back where they would reach a file system that may not answer (`OffThreadLook`), one of a kind
// at a time; a late answer never overwrites a newer state. A stop is asked of the scan and the run, and
// waited for only so long: a thread held in the kernel by a share that stopped answering can be neither
// interrupted nor joined, so past that patience its work ends in the user's view and the thread is left
// to end alone, reaching the model no more once it is gone (a run's journal then stays its record,
// which the next start takes, as after a kill).
//
// Quitting goes through `requestQuit`: during a cleanup run the model stops it and announces
// `readyToQuit` once the run's report is in the saved history, so no item moved to the Trash is left
// without its history entry; or, when the run does not end within `kQuitPatience`, with its journal
// as its record.
//
// The sources are split by concern: AppModel.cpp (state and start-up), AppModelScanning.cpp,
// AppModelFindings.cpp (lists, selection, search), AppModelCleanup.cpp (plans, runs, restore, quit),
// AppModelProtection.cpp, AppModelMonitor.cpp and AppModelSystem.cpp (login item, language, hand-over
// to the main thread, support link).

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "TovraCore/engine/Ranking.hpp"
#include "TovraCore/engine/RuleBook.hpp"
#include "TovraCore/execution/CleanupPlan.hpp"
#include "TovraCore/execution/ExecutionReport.hpp"
#include "TovraCore/execution/HistoryLog.hpp"
#include "TovraCore/execution/RestoreClaims.hpp"
#include "TovraCore/execution/RunJournal.hpp"
#include "TovraCore/model/AppSettings.hpp"
#include "TovraCore/model/DiskMetrics.hpp"
#include "TovraCore/model/ScanSession.hpp"
#include "app/model/AppEnvironment.hpp"
#include "app/model/AppStores.hpp"
#include "app/model/CategorySummary.hpp"
#include "app/model/ExecutionState.hpp"
#include "app/model/FindingLists.hpp"
#include "app/model/FindingNames.hpp"
#include "app/model/FindingSearch.hpp"
#include "app/model/ModelWorker.hpp"
#include "app/model/OffThreadLook.hpp"
#include "app/model/QueuedCall.hpp"
#include "app/model/RestoreResult.hpp"
#include "app/model/ScanState.hpp"
#include "app/model/SelectionRules.hpp"
#include "app/model/SidebarItem.hpp"
#include "app/model/Updater.hpp"

namespace tovra::app {

class AIStore;

class AppModel final : public QObject {
    Q_OBJECT

public:
    /// Runs the start-up sequence: probes access, loads the rules, makes the analysis store and the
    /// update wrapper, opens the stores, loads the settings (the defaults when the file is missing or
    /// unreadable; an unreadable file is kept aside at the next save), applies the language, loads the
    /// session and the pruned history, reads the disk, fills in the default scan folders when none are
    /// configured (the only save of start-up), starts the disk monitor and, when the stored session was
    /// made under other rules and onboarding is complete, queues one scan for the next event-loop turn.
    /// The access probe, the disk, the home's other paths, the login item's status and the default scan
    /// folders are read on threads of the model's where they would reach a file system that may not
    /// answer: the model is ready at once, and each answer is taken when it comes (the default folders
    /// are then saved; a scan asked for meanwhile starts once they are in).
    explicit AppModel(AppEnvironment environment, QObject* parent = nullptr);
    /// Stops a running scan and cleanup run and waits for their threads, for `kEndPatience` at most:
    /// a thread still running then is left to end alone. A run's report that has not reached the main
    /// thread by then is still recorded in the saved history; a run left behind keeps its journal.
    ~AppModel() override;

    /// How long Stop waits for a scan or a run to end before it ends it in the user's view.
    static constexpr std::chrono::milliseconds kStopPatience{750};
    /// How long a quit during a run waits for the run's report before the model is ready to quit.
    static constexpr std::chrono::milliseconds kQuitPatience{2000};
    /// How long the destructor waits for the model's threads.
    static constexpr std::chrono::milliseconds kEndPatience{2000};

    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // Published values.

    [[nodiscard]] const AppSettings& settings() const { return settings_; }
    /// Publishes the settings, then saves them: on every call, changed or not.
    void setSettings(AppSettings settings);

    [[nodiscard]] const std::optional<ScanSession>& session() const { return session_; }
    [[nodiscard]] const ScanState& scanState() const { return scanState_; }

    [[nodiscard]] const FindingIDs& selection() const { return selection_; }
    /// Empties the selection (the selection bar's clear action).
    void clearSelection();
    [[nodiscard]] const FindingIDs& manualOverrides() const { return manualOverrides_; }

    [[nodiscard]] const ExecutionState& execution() const { return execution_; }
    void setExecution(ExecutionState execution);

    [[nodiscard]] const HistoryLog& history() const { return history_; }
    /// False once a save of the history failed (a run's journal is then kept, so the next start records
    /// the run again); true again after the next save that succeeds.
    [[nodiscard]] bool isHistorySaved() const { return historySaved_; }
    /// Whether the start is still checking, off the window's thread, what earlier processes left behind
    /// on file systems that may not answer: the journals of runs that did not reach the history, and
    /// the claims of put backs that were killed. `leftRecordsChecked` follows when it has ended;
    /// `checkingLeftRecordsChanged` comes at its start and end.
    [[nodiscard]] bool isCheckingLeftRecords() const { return checkingLeftRecords_; }
    /// Checks again what the start could not check for want of a thread (`ThreadRefusals::leftRecords`);
    /// nothing otherwise.
    void checkLeftRecordsAgain();
    /// The work that could not start because no thread could be made for it; each is cleared once a
    /// later start of it works.
    [[nodiscard]] const ThreadRefusals& threadRefusals() const { return threadRefusals_; }
    /// The stored files that could not be read at start-up and were kept aside under another name,
    /// until the user has seen them (`dismissSetAsideFiles`).
    [[nodiscard]] const std::vector<SetAsideFile>& setAsideFiles() const { return setAsideFiles_; }
    void dismissSetAsideFiles();
    /// Adds a stored file kept aside by a store the model does not own (the analysis results).
    void noteSetAside(SetAsideFile file);
    [[nodiscard]] const std::optional<DiskMetrics>& disk() const { return disk_; }

    [[nodiscard]] std::optional<SidebarItem> sidebar() const { return sidebar_; }
    /// Choosing another page (no page counts as one) clears the focused finding; choosing the page
    /// already shown changes nothing.
    void setSidebar(std::optional<SidebarItem> sidebar);

    [[nodiscard]] const std::optional<std::string>& focusedFindingID() const { return focusedFindingID_; }
    void setFocusedFindingID(std::optional<std::string> id);

    [[nodiscard]] const QString& searchQuery() const { return searchQuery_; }
    void setSearchQuery(QString query);

    [[nodiscard]] std::optional<FindingCategory> categorySheet() const { return categorySheet_; }
    void setCategorySheet(std::optional<FindingCategory> category);

    /// Keys of the open category blocks; never stored.
    [[nodiscard]] const std::set<std::string>& expandedGroups() const { return expandedGroups_; }
    void setExpandedGroups(std::set<std::string> groups);

    /// False until the probe has answered.
    [[nodiscard]] bool hasFullDiskAccess() const { return hasFullDiskAccess_; }
    /// Probes access again (the application became active, or the settings window asks); nothing while
    /// the last probe has not answered.
    void refreshFullDiskAccess();

    // Plain members.

    [[nodiscard]] const RuleBook& rules() const { return rules_; }
    /// The analysis store; null when the environment made none.
    [[nodiscard]] AIStore* ai() const { return ai_; }
    [[nodiscard]] Updater& updater() const { return *updater_; }
    [[nodiscard]] const std::string& home() const { return environment_.home; }
    /// The home folder in every form a path may name it by: as given, then where it really lies when a
    /// link leads there, then wherever a mount shows it too (read at start-up). Shown paths and the
    /// analysis payload write each as "~".
    [[nodiscard]] const std::vector<std::string>& homeForms() const { return homeForms_; }
    /// The folder of the stores and the run's journal.
    [[nodiscard]] const std::string& dataFolder() const { return environment_.dataFolder; }
    /// The user's data home, which holds the home Trash.
    [[nodiscard]] const std::string& dataHome() const { return environment_.dataHome; }
    /// The environment's clock (the review page's countdown reads it).
    [[nodiscard]] Date now() const { return environment_.now(); }
    /// The build's deployment settings and version.
    [[nodiscard]] const AppInfo& info() const { return environment_.info; }
    /// How long a look off the window's thread gives a file system that may not answer.
    [[nodiscard]] std::chrono::milliseconds answerDeadline() const { return environment_.answerDeadline; }

    // Scanning.

    /// Starts a scan of the configured folders when none is running and the application is not
    /// quitting; otherwise does nothing. The folders are resolved on the scan's thread.
    void startScan();
    /// Asks the running scan to stop; it then ends early through the ordinary finish, with a session
    /// marked cancelled. When it has not ended after `kStopPatience`, it ends in the user's view (the
    /// scan state returns to idle, the session stays) and whatever it reports later is dropped.
    /// Nothing happens when no scan is running.
    void cancelScan();

    // Finding lists, selection and search. A returned list stays valid until the session, the active
    // projects or the rules change. The findings they hold and `finding` gives are as the views take them
    // (`shownFinding`): their texts cut to what any view shows, so that a view's copy of one costs the same
    // whatever the stored texts hold; ids, targets and figures whole, so the operations below act on them
    // as on the session's own.

    /// All findings of the session in ranking order with the active projects; empty without a session.
    [[nodiscard]] const std::vector<Finding>& visibleFindings() const;
    /// The first finding of the session (stored order) with exactly this id, as shown.
    [[nodiscard]] std::optional<Finding> finding(const std::string& id) const;
    [[nodiscard]] const std::vector<Finding>& findingsInSection(FindingSection section) const;
    [[nodiscard]] const std::vector<Finding>& findingsInGroup(RecommendationGroup group) const;
    [[nodiscard]] const std::vector<Finding>& recommendations() const;
    /// `findingsInGroup` and `recommendations` by reference into the session, in the same order: for
    /// counts and sums, which need no copy of the findings. Valid as long as the lists above.
    [[nodiscard]] const std::vector<const Finding*>& findingRefsInGroup(RecommendationGroup group) const;
    [[nodiscard]] const std::vector<const Finding*>& recommendationRefs() const;
    /// The visible findings whose id is selected, in visible order.
    [[nodiscard]] std::vector<Finding> selectedFindings() const;
    /// The reclaimable figure with `reclaimable`, else the on-disk figure.
    [[nodiscard]] std::int64_t countedBytes(const Finding& finding, bool reclaimable) const;
    [[nodiscard]] std::int64_t reclaimableBytes(const Finding& finding) const;
    [[nodiscard]] bool isSelectable(const Finding& finding) const;
    /// Selects or deselects a selectable finding; nothing for any other.
    void toggleSelection(const Finding& finding);
    /// Selects (`select`) or deselects the selectable findings of the list; the others are untouched.
    void setSelection(const std::vector<Finding>& findings, bool select);
    /// Adds every recommendation to the selection.
    void selectRecommended();
    /// Unlocks a finding whose rule allows manual trashing and that nothing uses, and selects it.
    void unlockManualCleanup(const Finding& finding);
    /// Whether the finding passes the search query.
    [[nodiscard]] bool matchesSearch(const Finding& finding) const;
    /// The names the lists show of a finding of the session, cut once per session and core language.
    [[nodiscard]] const FindingNames& namesOf(const Finding& finding) const;
    [[nodiscard]] const std::vector<CategorySummary>& categorySummaries() const;

    // Cleanup, history and restore.

    /// Builds a plan of the selection and shows it for review. Nothing happens without a session,
    /// while a run is under way or once quitting has begun.
    void buildPlan();
    /// Starts the run of a confirmed plan on the model's thread, which also builds the run's safety
    /// policy (it reads the disk), and returns at once. Ignored while a run is under way (the one
    /// running could otherwise no longer be stopped) and once quitting has begun. Begins the run's
    /// journal first: when it cannot be written, or the history still cannot be saved (the last run's
    /// journal is then its only record), nothing starts and the plan stays under review with
    /// `recordUnwritable` set; when no thread can be made for the run, its journal goes again and the
    /// plan stays under review with `noThread` set.
    /// The plan is taken by value: it may be the one under review, which the run's state replaces.
    void execute(CleanupPlan plan);
    /// The sheet's cancel, stop and dismissal: asks a run to stop, which keeps `running` until its
    /// report arrives, or until `kStopPatience` has passed: then the sheet shows what the run's journal
    /// holds so far (every item not settled cancelled), and the run's own report replaces that when
    /// it comes. In any other state closes the sheet.
    void closeExecution();
    /// Whether a run has started and its report has not been applied yet: also while a run that ended
    /// in the user's view still goes on, so that no other run or plan starts over its journal.
    [[nodiscard]] bool isExecuting() const { return executing_; }
    /// What `restore` hands its caller, on the main thread.
    using RestoreDone = std::function<void(const RestoreAnswer& answer)>;
    /// Puts one trashed item back on a thread of the model's, which may wait on the shares on the
    /// item's ways (each given the deadline): to where it came from (`destination` absent) or to the
    /// path the user chose, whose folder is taken where its links lead, as far as its file systems
    /// answered. `done` then gets, on the main thread and never before this returns: no result when
    /// that place is taken or its folder is missing (ask for another, in the answer's start folder);
    /// `failure` when it cannot be put back at all (a file system on its way did not answer, named),
    /// also while another put back is under way or no thread can be made for it. Never replaces. A put
    /// back that succeeds is noted in the history, also when the model goes before its answer (the
    /// destructor waits for it, `kEndPatience` at most).
    void restore(const ItemResult& item, const std::optional<std::string>& destination, RestoreDone done);

    /// The stopped run that ended in the user's view while its thread goes on, held perhaps by a disk
    /// that stopped answering: until that thread ends, no run starts (the review says why), and if it
    /// never does, the next start records the run from its journal.
    [[nodiscard]] const std::optional<RunLeftBehind>& runLeftBehind() const { return runLeftBehind_; }

    // Quitting.

    /// Every quit of the application comes here. Without a run `readyToQuit` is emitted at once;
    /// during one the run is asked to stop and `readyToQuit` follows once its report is recorded and
    /// saved, or after `kQuitPatience` when the run has not ended by then (its journal is its record).
    /// `readyToQuit` comes once. From here on no scan, plan or run starts.
    void requestQuit();
    [[nodiscard]] bool isQuitting() const { return quitting_; }

    // Protection and active projects.

    /// Protects what `finding` stands for (one target, its project or its category): stores the entry
    /// unless an equal one is stored, then marks every finding of the session it covers and drops them
    /// from the selection. The session is saved even when nothing was covered.
    void protect(const Finding& finding, ProtectedEntry::Kind kind);
    /// Removes every stored entry with the identity of `entry` and saves the settings (always). Marks
    /// already given stay until the next scan.
    void unprotect(const ProtectedEntry& entry);
    /// Adds the project folder to the active projects, or removes its first occurrence, saves the
    /// settings and deselects the findings owned by exactly that folder.
    void toggleActiveProject(const std::string& path);

    // Disk monitor.

    /// Reads the disk and keeps the reading, saves a changed alert state, posts the low-disk
    /// notification when it is due and allowed, and starts the daily scan when that is due. An
    /// unreadable disk changes nothing.
    void monitorTick();
    /// Whether the last reading is below the alert limits (false without a reading).
    [[nodiscard]] bool isDiskLow() const;

    // Login item, language, support link.

    /// Registers or unregisters the login item and saves the settings, then announces
    /// `launchAtLoginSet` with whether the system took the change, which `launchAtLogin` then holds;
    /// after a refusal it holds what the system reports. Where the item's place does not answer at once,
    /// the change is made on a thread of the model's (`isCheckingLoginItem` meanwhile); a change asked
    /// while another is under way is refused. (At start-up, too, `launchAtLogin` is set to what the
    /// system reports, and saved when it changed; an answer that comes after a change was asked is
    /// dropped.)
    void setLaunchAtLogin(bool enabled);
    /// Whether the login item's status or a change of it is being read off the window's thread.
    [[nodiscard]] bool isCheckingLoginItem() const { return loginItemChecking_; }
    /// Switches every text to `language` and saves it.
    void setLanguage(AppLanguage language);
    /// Calls `callback` with `value` on the main thread, later; callable from any thread. Dropped when
    /// the model is gone by then.
    void runOnMain(bool value, std::function<void(bool)> callback);
    /// Asks whether notifications can be shown; the answer reaches `handler` on the main thread.
    void requestNotificationAuthorization(std::function<void(bool authorized)> handler);
    /// The support page, when the build configures an https address.
    [[nodiscard]] std::optional<QUrl> supportURL() const;

signals:
    void settingsChanged();
    void sessionChanged();
    void scanStateChanged();
    void selectionChanged();
    void manualOverridesChanged();
    void executionChanged();
    void historyChanged();
    void historySavedChanged();
    void setAsideFilesChanged();
    void diskChanged();
    void sidebarChanged();
    void focusedFindingIDChanged();
    void searchQueryChanged();
    void categorySheetChanged();
    void expandedGroupsChanged();
    void hasFullDiskAccessChanged();
    void loginItemCheckingChanged();
    /// The outcome of `setLaunchAtLogin`: whether the system took the change.
    void launchAtLoginSet(bool taken);
    void runLeftBehindChanged();
    /// The application may end now: no cleanup run is under way and the last one's report is saved.
    void readyToQuit();
    /// The start's check of what earlier processes left behind has ended; its findings are applied.
    void leftRecordsChecked();
    void checkingLeftRecordsChanged();
    void threadRefusalsChanged();

private:
    void assertMainThread() const;

    /// Whether `path` may be looked at on the window's thread (`AppEnvironment::answersAtOnce`).
    [[nodiscard]] bool answersAtOnce(const std::string& path) const;

    // Start-up.
    /// The home's forms; those the mounts show are added when they are read off the window's thread.
    void readHomeForms();
    void addHomeForms(const std::vector<std::string>& paths);
    /// Probes access at once where the home answers at once, else on a thread of the model's.
    void probeAccess();
    /// The scan folders of a user who has chosen none, when every folder they come from answers at once.
    [[nodiscard]] std::optional<std::vector<std::string>> defaultRootsAtOnce() const;
    /// Reads them off the window's thread with the deadline, and stores them when none were chosen
    /// meanwhile.
    void readDefaultRootsOffThread();
    /// Sets the stored `launchAtLogin` to whether the login item is enabled now; true when it changed.
    /// Where the item does not answer at once, the status is read off the window's thread and taken
    /// (and saved) when it comes, unless a change was asked meanwhile: false then.
    bool followLoginItem();
    /// Stores what the login item holds after a change and announces whether the change was taken.
    void takeLoginItemChange(bool taken, bool enabledNow);
    void publishLoginItemChecking();
    /// Notes whether a look off the window's thread could be started (`ThreadRefusals::looks`).
    void noteLookStart(LookStart start);
    void noteThreadRefusals(ThreadRefusals refusals);
    /// Reads the disk at once where the home answers at once, else off the window's thread, and hands
    /// the reading to `take`; a reading that comes after a newer one was taken is dropped, and nothing
    /// is read while the last reading off the thread has not come.
    void readDiskThen(std::function<void(std::optional<DiskMetrics>)> take);
    void startMonitor();
    /// Turns each journal of a run whose process died, or whose history could not be saved, into its
    /// report in the history (unless the history already holds it as known) with the put backs it
    /// carries, then removes the journal once the history is saved; a journal that does not read is
    /// set aside, unless a run still holds it (`RunJournalFile::isHeldByARun`), which leaves it where
    /// it is for a later start (and no run begins over it). What lies on a file system that may not answer is checked on a thread of its own
    /// (`checkLeftRecordsAsking`). An item whose move cannot be told yet is shown as not yet known and
    /// its journal kept (aside from the next run's) for a later start. Takes away the claims that
    /// killed put backs left, likewise.
    void recoverInterruptedRuns();
    /// A journal left by an earlier process, to be checked asking the file systems on its way.
    struct LeftJournal {
        std::string path;
        RunJournal journal;
        /// Whether a run may still hold it (its lock was taken).
        bool runMayBeHeld = false;
    };
    /// What the start checks off the window's thread: journals and claims of put backs.
    struct LeftRecords {
        std::vector<LeftJournal> journals;
        std::vector<LeftRestoreClaim> claims;
    };
    /// Checks the journals and claims of `records` on `leftRecordsWorker_`, asking the file systems on
    /// their ways with the deadline, and applies what it found on the main thread. Where no thread can
    /// be made, they wait for `checkLeftRecordsAgain`.
    void checkLeftRecordsAsking(std::shared_ptr<LeftRecords> records);
    /// Records the report `journal` (at `path`) gave, replacing a report of its run that was not yet
    /// known, with the put backs it carries, and drops the findings that went. A report still not known,
    /// or of a run that may still be held (`runMayBeHeld`), keeps its journal for a later start, aside
    /// from the next run's.
    void applyRecovered(const std::string& path, const RunJournal& journal, ExecutionReport report,
                        bool runMayBeHeld);
    /// The path of the journal at `path` once it is out of the way of the next run's journal: its kept
    /// name when it is the run journal itself (`journalInRunsWay_` when it cannot be renamed).
    [[nodiscard]] std::string keptOutOfTheRunsWay(const std::string& path, const Uuid& planID);

    // Writers of the published values: each announces a real change only.
    void assignSettings(AppSettings settings);
    void assignSession(std::optional<ScanSession> session);
    void assignScanState(ScanState state);
    void assignSelection(FindingIDs selection);
    void assignManualOverrides(FindingIDs overrides);
    void assignDisk(std::optional<DiskMetrics> disk);

    // Scanning.
    /// What the scan numbered `scan` reports; nothing for any other than the last one started.
    void applyScanProgress(std::uint64_t scan, const ScanProgress& progress);
    /// Without a session (the runner failed) only the scan state returns to idle. Nothing for any scan
    /// but the last one started, nor for one that ended in the user's view.
    void finishScan(std::uint64_t scan, std::optional<ScanSession> session);

    // Monitor.
    /// What a tick does with a successful reading.
    void applyMonitorReading(DiskMetrics reading);

    // Cleanup.
    /// What a run hands to the model: its report, once it has one.
    struct RunHandOver {
        std::mutex mutex;
        std::optional<ExecutionReport> report;
    };
    void applyExecutionProgress(std::int64_t done);
    /// Applies the report the run left in `handOver`, if it is still there.
    void finishExecution(const std::shared_ptr<RunHandOver>& handOver);
    /// Ends the run of the plan `planID` in the user's view when it is still running: the sheet shows
    /// what its journal holds so far.
    void endRunInView(const Uuid& planID);
    /// `readyToQuit`, once.
    void announceReadyToQuit();
    /// Records the report in the history and saves it; once the history is saved, the run's journal goes.
    void recordReport(ExecutionReport report);
    /// What a put back hands to the model: its outcome, once it has one.
    struct RestoreHandOver {
        std::mutex mutex;
        Uuid itemID;
        std::optional<RestoreOutcome> outcome;
    };
    /// The outcome `handOver` holds, taken once: by the put back's answer or by the destructor.
    static std::optional<RestoreOutcome> takeRestoreOutcome(RestoreHandOver& handOver);
    /// Takes the outcome and, when it put the item back, notes that in the history and saves it.
    std::optional<RestoreOutcome> takeRestore(RestoreHandOver& handOver);
    /// Appends a put back that the history could not save to the kept journal of the item's run, if
    /// there is one.
    void carryPutBackInKeptJournal(const Uuid& itemID, const std::string& restoredPath);
    /// Where a run keeps its journal: in the data folder.
    [[nodiscard]] std::string runJournalPath() const;
    void assignHistory(HistoryLog history);
    /// Saves the history and publishes whether that worked; once it worked, a kept journal goes.
    bool saveHistory();
    /// Keeps the store files whose start-up load (settings, session, history) found them unreadable
    /// aside now, and notes each for the user.
    void setAsideUnreadableStores(const std::array<StoreLoadStatus, 3>& loaded);
    /// Marks the session's findings that the stored entries cover, drops them from the selection and
    /// saves the session.
    void applyProtections();

    /// The lists of the current session and active projects.
    void resetFindingLists();

    AppEnvironment environment_;

    AppSettings settings_;
    std::optional<ScanSession> session_;
    ScanState scanState_ = ScanIdle{};
    FindingIDs selection_;
    FindingIDs manualOverrides_;
    ExecutionState execution_ = ExecutionNone{};
    HistoryLog history_;
    bool historySaved_ = true;
    /// The journals kept as their runs' records because the history holding their reports has not been
    /// saved yet, by plan: removed once it is.
    std::map<Uuid, std::string> journalsAwaitingSave_;
    /// Whether a journal not yet settled lies where the next run's journal would begin (it could not
    /// be kept aside): no run begins meanwhile.
    bool journalInRunsWay_ = false;
    /// The start's check of what earlier processes left on file systems that may not answer.
    ModelWorker leftRecordsWorker_;
    bool checkingLeftRecords_ = false;
    /// What the start's check could not look at for want of a thread, until it is asked again.
    std::shared_ptr<LeftRecords> leftRecordsUnchecked_;
    ThreadRefusals threadRefusals_;
    std::vector<SetAsideFile> setAsideFiles_;
    std::optional<DiskMetrics> disk_;
    std::optional<SidebarItem> sidebar_ = SidebarItem::summary;
    std::optional<std::string> focusedFindingID_;
    QString searchQuery_;
    std::optional<FindingCategory> categorySheet_;
    std::set<std::string> expandedGroups_;
    bool hasFullDiskAccess_ = false;
    bool loginItemChecking_ = false;
    std::optional<RunLeftBehind> runLeftBehind_;

    std::vector<std::string> homeForms_;
    RuleBook rules_;
    /// A child of the model; null when the environment made none.
    AIStore* ai_ = nullptr;
    /// A child of the model.
    Updater* updater_ = nullptr;
    AppStores stores_;
    /// How the model's threads reach it; cut first in the destructor.
    std::shared_ptr<ModelLink> link_ = std::make_shared<ModelLink>(this);
    /// The running or last scan.
    ModelWorker scanWorker_;
    /// The number of the last scan started: what the model takes from a scan's thread.
    std::uint64_t scanNumber_ = 0;
    /// Whether the last scan ended in the user's view before its thread did.
    bool scanEndedInView_ = false;
    /// The running or last cleanup run.
    ModelWorker executionWorker_;
    /// From `execute` until its report is applied.
    bool executing_ = false;
    /// Whether the running run ended in the user's view before its report came.
    bool runEndedInView_ = false;
    /// Set by `requestQuit`.
    bool quitting_ = false;
    bool readyToQuitAnnounced_ = false;
    /// The report of the last run started, taken by `finishExecution` (or by the destructor, when the
    /// model goes before the hand-over arrives).
    std::shared_ptr<RunHandOver> runHandOver_;
    /// A child of the model.
    QTimer* monitorTimer_ = nullptr;

    // Looks off the window's thread, each of one kind at a time.
    OffThreadLook homeFormsLook_;
    OffThreadLook accessLook_;
    OffThreadLook diskLook_;
    /// How many readings of the disk were taken: a reading off the thread started before a later one
    /// was taken is dropped.
    std::uint64_t diskReadings_ = 0;
    OffThreadLook loginItemRead_;
    OffThreadLook loginItemChange_;
    /// How many changes of the login item were asked: the status read at start-up is dropped once one was.
    std::uint64_t loginItemChanges_ = 0;
    OffThreadLook rootsLook_;
    /// A scan was asked while the default scan folders were being read: it starts once they are in.
    bool scanAfterRoots_ = false;
    /// The default scan folders could not be read for want of a thread: the next scan asks again.
    bool rootsUnread_ = false;
    OffThreadLook restoreLook_;
    /// The outcome of the last put back started, taken by its answer, or by the destructor.
    std::shared_ptr<RestoreHandOver> restoreHandOver_;

    mutable FindingLists lists_;
    mutable FindingSearch search_;
    mutable FindingNameCache names_;
};

}  // namespace tovra::app
