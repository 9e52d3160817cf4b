#pragma once

// An app environment for tests: a temporary home and data folder, a clock the test sets, an access
// probe and a disk reader the test steers (the reader counts its reads), a given rule book, the user's
// folders of the temporary home, this process's mount table, scans through a shared `ScanControl`,
// cleanup runs with the real Trash of the temporary home, a scripted runner and a process table the test
// sets, a recording notifier, a login item in memory, and the model's stores in the temporary data
// folder with their loads and saves counted. No analysis store and no update checker unless the test
// sets a factory.
//
// Each `make()` wires a new environment to the same state, so a test may build a second model over
// the same folders (a restart).

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <set>

#include "TovraCore/model/DiskMetrics.hpp"
#include "TovraCore/platform/MountTable.hpp"
#include "app/model/AppEnvironment.hpp"
#include "app/support/FakeScanRunner.hpp"
#include "app/support/FakeSystemServices.hpp"
#include "support/ScanFixture.hpp"
#include "support/ScriptedRunner.hpp"
#include "support/TestSupport.hpp"

namespace tovra::test {

/// Loads and saves per file name ("settings.json", ...), shared by the counting stores of one
/// environment, which may load from several threads.
class StoreCounts {
public:
    void countLoad(const std::string& fileName);
    void countSave(const std::string& fileName);
    [[nodiscard]] int loadsOf(const std::string& fileName) const;
    [[nodiscard]] int savesOf(const std::string& fileName) const;
    /// From now on every save of `fileName` fails, as on a full disk, and writes nothing.
    void failSavesOf(const std::string& fileName);
    [[nodiscard]] bool savesFail(const std::string& fileName) const;

private:
    mutable std::mutex mutex_;
    std::set<std::string> failing_;
    std::map<std::string, int> loads_;
    std::map<std::string, int> saves_;
};

/// A fixed reading of a volume of `total` bytes with `available` free.
[[nodiscard]] DiskMetrics diskReading(std::int64_t total, std::int64_t available, Date at = {});

class FakeEnvironment {
public:
    /// A home ("home") with no user folders yet and an empty data folder ("data") in a fresh temporary
    /// folder; the clock at 2026-12-14 09:30:00 UTC; access granted; a disk of 500 GB with 100 GB free.
    FakeEnvironment();

    [[nodiscard]] app::AppEnvironment make();

    /// Creates the home's Desktop, Documents and Downloads folders.
    void makeUserFolders() const;

    /// Makes `home` a home reached through a symbolic link: its folder moves to "real-home" beside it,
    /// `home` becomes a link to that, and the user's folders have both forms. Returns the real path.
    std::string linkHome();

    /// Makes `home` the folder on which a home kept elsewhere is mounted: its folder moves to
    /// "disk/home/u" beside it and `home` is left an empty folder. A test bind-mounts the moved folder
    /// on `home` in a mount namespace of its own (`runWithBindMount`, `bindMountInOwnNamespace`).
    /// Returns the moved folder's path.
    std::string homeToMount();

    TempDir dir;
    std::string home;
    std::string dataFolder;

    Date now;
    /// Which paths the model may look at on its own thread: all of them unless the test says otherwise.
    std::function<bool(const std::string& path)> answersAtOnce;
    bool access = true;
    /// Absent: the disk cannot be read.
    std::optional<DiskMetrics> disk;
    int diskReads = 0;
    RuleBook rules;
    /// Absent: the default folders of `home`.
    std::optional<UserFolders> userFolders;
    /// Where the mounts show a folder: this process's own mounts unless the test says otherwise.
    std::function<std::vector<std::string>(const std::string& path)> pathsShowing = MountTable::pathsShowing;
    app::AppInfo info;
    app::Updater::ControllerFactory makeUpdateController;
    std::shared_ptr<ScanControl> scans = std::make_shared<ScanControl>();
    /// What each cleanup run is given (read when the run starts).
    std::shared_ptr<ScriptedRunner> runner = std::make_shared<ScriptedRunner>();
    std::shared_ptr<FixedProcessListing> processes = std::make_shared<FixedProcessListing>();
    /// The real Trash of the home: "home/.local/share/Trash".
    std::shared_ptr<Trashing> trasher;
    /// The safety policy of each run: the user's folders as this process reads them.
    std::function<SafetyPolicy(std::string_view home, std::shared_ptr<FileSystemAnswers> answers)> makeRunPolicy =
        [](std::string_view home, std::shared_ptr<FileSystemAnswers> answers) {
            return SafetyPolicy::forEnvironment(home, *answers);
        };
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
    std::shared_ptr<FakeLoginItem> loginItem = std::make_shared<FakeLoginItem>();
    std::shared_ptr<StoreCounts> counts = std::make_shared<StoreCounts>();
    /// How long a file system that may not answer is given.
    std::chrono::milliseconds answerDeadline = kAnswerDeadline;
};

}  // namespace tovra::test
