/*
 * Builds the running program's AppEnvironment by filling each slot either with a value read now or
 * with a callable that reaches the real system when it is invoked. Home, data folder and data home
 * are resolved first, and the later lambdas capture copies of them, so those paths are fixed once
 * this function returns. The scan runner, command runner, process listing, trasher, run policy and
 * update controller are factories, so each call makes a new object. The notifier and the login
 * item are made once here and shared by whoever holds the environment.
 */
#include "app/platform/SystemEnvironment.hpp"

#include <QDBusConnection>

#include <chrono>
#include <cstdlib>

#include "TovraCore/adapters/AppScan.hpp"
#include "TovraCore/adapters/ProcessCommandRunner.hpp"
#include "TovraCore/engine/DiskMetricsReader.hpp"
#include "TovraCore/engine/SafetyPolicy.hpp"
#include "TovraCore/engine/SystemProcessListing.hpp"
#include "TovraCore/execution/SystemTrasher.hpp"
#include "TovraCore/platform/DataFolder.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/MountTable.hpp"
#include "TovraCore/platform/UserFolders.hpp"
#include "app/model/LooksAtOnce.hpp"
#include "app/platform/AutostartLoginItem.hpp"
#include "app/platform/DiskScanRunner.hpp"
#include "app/platform/FeedUpdateController.hpp"
#include "app/platform/FreedesktopNotifier.hpp"

namespace tovra::app {

AppEnvironment systemEnvironment() {
    AppEnvironment environment;
    environment.home = homeFolder();
    environment.dataFolder = dataFolderPath();
    // An unset XDG_DATA_HOME becomes nullopt, which leaves dataHomePathFor to derive the data home
    // from the home folder.
    const char* xdgDataHome = std::getenv("XDG_DATA_HOME");
    environment.dataHome =
        dataHomePathFor(xdgDataHome ? std::optional<std::string>(xdgDataHome) : std::nullopt, environment.home);
    environment.info = AppInfo::current();
    environment.now = [] { return std::chrono::system_clock::now(); };
    environment.answersAtOnce = looksAtOnce;
    // Each lambda captures its own copy of home rather than the environment, so it stays valid
    // after the returned environment is moved.
    environment.probeAccess = [home = environment.home] { return FS::isReadableDirectory(home); };
    environment.readDisk = [home = environment.home] {
        return DiskMetricsReader::read(DiskMetricsReader::homeVolumePath(home));
    };
    environment.loadRules = [] { return RuleBook::load(); };
    environment.userFolders = [home = environment.home](FileSystemAnswers& answers) {
        return readUserFolders(home, answers);
    };
    environment.pathsShowing = MountTable::pathsShowing;
    environment.makeScanRunner = [] { return std::make_unique<DiskScanRunner>(); };
    environment.makeCommandRunner = [] {
        return std::make_shared<ProcessCommandRunner>(kAppCommandOutputLimit);
    };
    environment.makeProcessListing = [] { return std::make_shared<SystemProcessListing>(); };
    // This function never sets answerDeadline, so the captured deadline is whatever the
    // environment held at construction.
    environment.makeTrasher = [dataHome = environment.dataHome, deadline = environment.answerDeadline] {
        return std::make_shared<SystemTrasher>(dataHome, FileSystemCalls::system(), deadline);
    };
    // The answers pointer is dereferenced without a check, so callers must pass a non-null one.
    environment.makeRunPolicy = [](std::string_view home, std::shared_ptr<FileSystemAnswers> answers) {
        return SafetyPolicy::forEnvironment(home, *answers);
    };
    // The session bus connection is taken at this point, so the notifier is bound to the bus of
    // the starting session.
    environment.notifier = std::make_shared<FreedesktopNotifier>(QDBusConnection::sessionBus());
    environment.loginItem = std::make_shared<AutostartLoginItem>(AutostartLoginItem::forThisProgram());
    environment.makeUpdateController = [dataFolder = environment.dataFolder](const AppInfo& info) {
        return std::make_unique<FeedUpdateController>(info, dataFolder);
    };
    return environment;
}

}  // namespace tovra::app
