/*
 * Sets up a benchmark place: makeBenchHome makes a unique temporary folder, its home and data
 * folders, and stored settings, and benchEnvironment then fills every hook of the app environment
 * with a lambda over that place's paths. The environment is built from a BenchHome, so
 * makeBenchHome comes first.
 */
#include "bench/BenchHome.hpp"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "TovraCore/adapters/AppScan.hpp"
#include "TovraCore/adapters/ProcessCommandRunner.hpp"
#include "TovraCore/engine/ProcessListing.hpp"
#include "TovraCore/execution/SystemTrasher.hpp"
#include "TovraCore/model/AppSettings.hpp"
#include "TovraCore/model/JSONFileStore.hpp"
#include "TovraCore/platform/UserFolders.hpp"

namespace tovra::bench {
namespace {

// An empty process table, so no target is ever seen as in use.
class NoProcesses final : public ProcessListing {
public:
    [[nodiscard]] ProcessTable list() const override { return {}; }
};

}  // namespace

BenchHome makeBenchHome(const std::string& name) {
    std::string pattern = "/tmp/" + name + ".XXXXXX";
    // mkdtemp writes the unique name over the "XXXXXX" in pattern, which then serves as the root;
    // failure throws.
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot make a temporary folder for " + name);
    }
    BenchHome place{pattern, pattern + "/home", pattern + "/data"};
    // Creates the home and its Documents in one call.
    std::filesystem::create_directories(place.documents());
    std::filesystem::create_directories(place.data);
    AppSettings settings;
    settings.onboardingCompleted = true;
    settings.selectedRoots = {place.documents()};
    settings.language = AppLanguage::en;
    // Stored in the data folder as settings.json, where the environment's dataFolder points.
    JSONFileStore<AppSettings>(place.data + "/settings.json").save(settings);
    return place;
}

app::AppEnvironment benchEnvironment(const BenchHome& place) {
    app::AppEnvironment environment;
    environment.home = place.home;
    environment.dataFolder = place.data;
    // Kept under the temporary root rather than the home, so the Trash stays inside the bench
    // place.
    environment.dataHome = place.root + "/share";
    environment.now = [] { return std::chrono::system_clock::now(); };
    environment.probeAccess = [] { return true; };
    environment.readDisk = [] { return std::optional<DiskMetrics>(); };
    environment.loadRules = [] { return RuleBook::load(); };
    // The home is captured by copy, so the lambda does not depend on place living on.
    environment.userFolders = [home = place.home](FileSystemAnswers& answers) {
        return readUserFolders(home, answers);
    };
    environment.makeCommandRunner = [] {
        return std::make_shared<ProcessCommandRunner>(kAppCommandOutputLimit);
    };
    environment.makeProcessListing = [] { return std::make_shared<NoProcesses>(); };
    // dataHome is copied when the lambda is made, after it was assigned above.
    environment.makeTrasher = [share = environment.dataHome] { return std::make_shared<SystemTrasher>(share); };
    environment.makeRunPolicy = [](std::string_view home, std::shared_ptr<FileSystemAnswers> answers) {
        // Dereferences answers, so the caller must pass a non-null pointer.
        return SafetyPolicy::forEnvironment(home, *answers);
    };
    return environment;
}

}  // namespace tovra::bench
