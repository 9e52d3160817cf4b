#pragma once

// Everything the app model reaches outside itself: the user's folders, the clock, the disk, the rules,
// the scanner, the cleanup's collaborators, notifications, the login item, the update checker and the
// analysis store. The production environment is made in
// app/platform; tests hand the model fakes. Each member is one small interface, so a new collaborator
// is one more member. Every member must be set unless it says it may be empty.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/engine/CommandRunning.hpp"
#include "TovraCore/engine/ProcessListing.hpp"
#include "TovraCore/engine/RuleBook.hpp"
#include "TovraCore/engine/SafetyPolicy.hpp"
#include "TovraCore/execution/Trashing.hpp"
#include "TovraCore/model/DiskMetrics.hpp"
#include "TovraCore/platform/Date.hpp"
#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/FileSystemCalls.hpp"
#include "TovraCore/platform/UserFolders.hpp"
#include "app/model/AppInfo.hpp"
#include "app/model/AppStores.hpp"
#include "app/model/LoginItem.hpp"
#include "app/model/Notifier.hpp"
#include "app/model/ScanRunner.hpp"
#include "app/model/Updater.hpp"

class QObject;

namespace tovra::app {

class AIStore;
class AppModel;

struct AppEnvironment {
    /// The disk monitor's period.
    static constexpr std::chrono::milliseconds kMonitorInterval{300'000};

    /// The user's home folder (absolute).
    std::string home;
    /// The data folder of the stores, the analysis results and the instance lock.
    std::string dataFolder;
    /// The user's data home, whose "Trash" folder is the home Trash: where the trasher moves the items
    /// of its own mount, and one of the Trash folders from which items are put back.
    std::string dataHome;
    /// The build's deployment settings.
    AppInfo info;

    /// The current time. Also the clock of a cleanup run, so it is called from the run's thread too.
    std::function<Date()> now;
    /// Whether the app can read what it must (the "Full Disk Access" of the views): on Linux, whether
    /// the home folder can be listed. May be empty: no access.
    std::function<bool()> probeAccess;
    /// One reading of the volume that holds the home folder; absent when it cannot be read.
    std::function<std::optional<DiskMetrics>()> readDisk;
    /// The rule book, loaded once at start-up. May be empty: the empty book of version 0.
    std::function<RuleBook()> loadRules;
    /// The user's XDG folders, of which the Desktop, Documents and Download folders become the scan
    /// folders of a user who has chosen none, and whose forms name the home's other paths (a home
    /// reached through a link). Asked at start-up on the window's thread, so it must not wait on a file
    /// system that may not answer. May be empty: no default folders, and the home only as given.
    std::function<UserFolders()> userFolders;
    /// Every path at which the mounts show the folder a path leads to (`MountTable::pathsShowing`): where
    /// a bind mount of the home, or of a folder above it, shows the home at a path no link leads to,
    /// which a scan of that mount names items by. Asked once at start-up, for the home as given. May be
    /// empty: the home only in the forms of `userFolders`.
    std::function<std::vector<std::string>(const std::string& path)> pathsShowing;
    /// A runner for one scan. May be empty: no scan ever starts.
    std::function<std::unique_ptr<ScanRunner>()> makeScanRunner;
    /// The collaborators of one cleanup run, made afresh for each: the command runner of the Docker
    /// actions, the process table the items are checked against, and the Trash mover.
    std::function<std::shared_ptr<const CommandRunning>()> makeCommandRunner;
    std::function<std::shared_ptr<const ProcessListing>()> makeProcessListing;
    /// The Trash mover of one run, whose answers (`Trashing::answers`) are the run's: it gives a file
    /// system that may not answer `answerDeadline`.
    std::function<std::shared_ptr<Trashing>()> makeTrasher;
    /// The safety policy of one cleanup run for the home `home` (without trailing slashes), with the
    /// user's folders as they are then, asking the file systems that may not answer through the run's
    /// `answers` (its trasher's), so that each is asked once in the run. Called on the run's thread,
    /// since it reads the disk and may take long.
    std::function<SafetyPolicy(std::string_view home, std::shared_ptr<FileSystemAnswers> answers)> makeRunPolicy;
    /// Where the low-disk notification goes. May be null: nothing is posted, and notifications count
    /// as not authorised.
    std::shared_ptr<Notifier> notifier;
    /// Starting at login. May be null: it can be neither registered nor found registered.
    std::shared_ptr<LoginItem> loginItem;
    /// The update checker; asked only when the build configures a feed. May be empty.
    Updater::ControllerFactory makeUpdateController;
    /// The analysis store, made as a child of `parent`, which it tells of a results file it kept aside
    /// (`AppModel::noteSetAside`). May be empty: the model then has none.
    std::function<AIStore*(AppModel& parent)> makeAnalysisStore;
    /// The model's three stores in the data folder.
    std::function<AppStores(const std::string& dataFolder)> openStores = AppStores::inFolder;
    std::chrono::milliseconds monitorInterval = kMonitorInterval;
    /// How long a file system that may not answer is given to answer a put back, or the check of an
    /// interrupted run's moves at start-up (on a thread of its own), before it counts as silent.
    std::chrono::milliseconds answerDeadline = kAnswerDeadline;
    /// The file-system calls of a put back (its rename, the looks at its claim, its syncs): the
    /// system's, or a test's that fails or holds them. Must outlive the model.
    const FileSystemCalls* putBackCalls = &FileSystemCalls::system();
};

}  // namespace tovra::app
