/*
 * Implements the fake environment that app tests build models on: a home and data folder under a
 * test directory, a fixed clock and disk reading, and the system trasher rooted in the fake home.
 * make() turns it into an AppEnvironment whose callbacks read the fake's fields each time they are
 * called. Stores open as CountingStore wrappers around the JSON store of each file. They record
 * loads and saves by file name in one shared, mutex-guarded StoreCounts, which can also be told to
 * fail a file's saves. linkHome and homeToMount move the home folder, so tests can run against a
 * linked or relocated home.
 */
#include "app/support/FakeEnvironment.hpp"

#include <filesystem>

#include "TovraCore/execution/SystemTrasher.hpp"
#include "TovraCore/platform/DataFolder.hpp"
#include "TovraCore/platform/Date.hpp"
#include "support/FileFixtures.hpp"

namespace tovra::test {
namespace {

/// A store of the data folder that counts what goes through it.
template <class T>
class CountingStore final : public app::ValueStore<T> {
public:
    // The store reads and writes folder/fileName, while the bare file name is the key for the
    // counts.
    CountingStore(std::string folder, std::string fileName, std::shared_ptr<StoreCounts> counts)
        : file_(folder + "/" + fileName), fileName_(std::move(fileName)), counts_(std::move(counts)) {}

    [[nodiscard]] StoreLoad<T> loadResult() const override {
        counts_->countLoad(fileName_);
        return file_.loadResult();
    }
    bool save(const T& value) override {
        counts_->countSave(fileName_);
        // A save is counted even when it fails. For a file marked by failSavesOf, the && stops
        // before file_.save, so false is returned and nothing is written.
        return !counts_->savesFail(fileName_) && file_.save(value);
    }
    std::optional<std::string> setAsideIfUnreadable(Date now) override { return file_.setAsideIfUnreadable(now); }

private:
    app::JSONValueStore<T> file_;
    std::string fileName_;
    std::shared_ptr<StoreCounts> counts_;
};

}  // namespace

// The lock keeps the maps consistent if stores count from more than one thread.
void StoreCounts::countLoad(const std::string& fileName) {
    std::lock_guard lock(mutex_);
    ++loads_[fileName];
}

void StoreCounts::countSave(const std::string& fileName) {
    std::lock_guard lock(mutex_);
    ++saves_[fileName];
}

// Returns 0 for a file never loaded; find is used so that a query adds no entry.
int StoreCounts::loadsOf(const std::string& fileName) const {
    std::lock_guard lock(mutex_);
    const auto found = loads_.find(fileName);
    return found == loads_.end() ? 0 : found->second;
}

int StoreCounts::savesOf(const std::string& fileName) const {
    std::lock_guard lock(mutex_);
    const auto found = saves_.find(fileName);
    return found == saves_.end() ? 0 : found->second;
}

// The mark is permanent, so every later save of that file fails; marking a file twice changes
// nothing.
void StoreCounts::failSavesOf(const std::string& fileName) {
    std::lock_guard lock(mutex_);
    failing_.insert(fileName);
}

bool StoreCounts::savesFail(const std::string& fileName) const {
    std::lock_guard lock(mutex_);
    return failing_.contains(fileName);
}

// Builds a reading of the "/home" volume, such as the constructor's 500,000,000,000 total and
// 100,000,000,000 available.
DiskMetrics diskReading(std::int64_t total, std::int64_t available, Date at) {
    DiskMetrics metrics;
    metrics.volumePath = "/home";
    metrics.volumeName = "home";
    metrics.totalCapacity = total;
    metrics.availableCapacity = available;
    metrics.measuredAt = at;
    metrics.source = "statvfs";
    return metrics;
}

// Members are set up in declaration order, so `disk` can use `now` and `trasher` can use `home`
// only if those are declared first.
FakeEnvironment::FakeEnvironment()
    : home(dir / "home"),
      dataFolder(dir / "data"),
      now(*parseIso8601("2026-12-14T09:30:00Z")),
      disk(diskReading(500'000'000'000, 100'000'000'000, now)),
      trasher(std::make_shared<SystemTrasher>(home + "/.local/share")) {
    makeDirs(home);
    info.version = QStringLiteral("1.0.0");
}

void FakeEnvironment::makeUserFolders() const {
    for (const char* name : {"Desktop", "Documents", "Downloads"}) {
        makeDirs(home + "/" + name);
    }
}

// Moves the home to "real-home" and leaves a link at the old path. The default user folders then
// go through the link, while `resolved` points at the real ones; the real path is returned.
std::string FakeEnvironment::linkHome() {
    const std::string real = dir / "real-home";
    std::filesystem::rename(home, real);
    makeLink(real, home);
    UserFolders folders = UserFolders::defaultsFor(home);
    folders.resolved = UserFolders::defaultsFor(real);
    userFolders = std::move(folders);
    return real;
}

// Moves the home's contents to disk/home/u and leaves an empty folder at home; returns the moved
// path.
std::string FakeEnvironment::homeToMount() {
    const std::string kept = dir / "disk/home/u";
    makeDirs(dir / "disk/home");
    std::filesystem::rename(home, kept);
    makeDirs(home);
    return kept;
}

app::AppEnvironment FakeEnvironment::make() {
    app::AppEnvironment environment;
    environment.home = home;
    environment.dataFolder = dataFolder;
    environment.dataHome = home + "/.local/share";
    environment.info = info;
    // These callbacks capture `this`, so changes to now, access, disk or rules after make() reach
    // the model, and the fake must outlive it. Each disk reading is counted in diskReads.
    environment.now = [this] { return now; };
    environment.probeAccess = [this] { return access; };
    environment.readDisk = [this] {
        ++diskReads;
        return disk;
    };
    environment.loadRules = [this] { return rules; };
    environment.userFolders = [this] { return userFolders.value_or(UserFolders::defaultsFor(home)); };
    environment.pathsShowing = pathsShowing;
    // `scans` is captured as it is when make() runs, unlike the fields read through `this`.
    environment.makeScanRunner = [scans = scans] { return std::make_unique<FakeScanRunner>(scans); };
    environment.makeCommandRunner = [this] { return runner; };
    environment.makeProcessListing = [this] { return processes; };
    environment.makeTrasher = [this] { return trasher; };
    environment.makeRunPolicy = makeRunPolicy;
    environment.notifier = notifier;
    environment.loginItem = loginItem;
    environment.makeUpdateController = makeUpdateController;
    // Each opening first makes the folder private, then shares the single counts object among all
    // three stores.
    environment.openStores = [counts = counts](const std::string& folder) {
        ensurePrivateFolder(folder);
        return app::AppStores{
            std::make_unique<CountingStore<AppSettings>>(folder, app::AppStores::kSettingsFileName, counts),
            std::make_unique<CountingStore<ScanSession>>(folder, app::AppStores::kSessionFileName, counts),
            std::make_unique<CountingStore<HistoryLog>>(folder, std::string(HistoryLog::fileName), counts),
        };
    };
    environment.monitorInterval = app::AppEnvironment::kMonitorInterval;
    environment.answerDeadline = answerDeadline;
    return environment;
}

}  // namespace tovra::test
