// The cleanup soak: many items moved to the Trash and every one put back, the way the application
// does it. A folder of N Node projects is made below HOME/Projects, scanned with the Node adapter, and
// every node_modules folder found is planned, moved to the Trash by the executor (with its per-item
// re-validation, each move announced and each result journaled as the application does) and restored
// from the history's results.
// Prints one line per phase: its wall time, the peak memory so far, and what it did; then checks that every
// folder is back as it was.
//
//   soak-cleanup --home DIR [--items N]
//
// DIR must not exist yet; it becomes the home folder of the run (HOME is set to it and the XDG
// variables are cleared, so the Trash and the data folder lie inside it). N defaults to 10000.
// Exit status: 0 when every item went to the Trash and came back, 1 otherwise, 2 for bad arguments.

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <stop_token>
#include <string>

#include "TovraCore/adapters/AppScan.hpp"
#include "TovraCore/adapters/NodeAdapter.hpp"
#include "TovraCore/engine/SystemProcessListing.hpp"
#include "TovraCore/execution/PlanBuilder.hpp"
#include "TovraCore/execution/SystemTrasher.hpp"
#include "TovraCore/platform/FS.hpp"
#include "bench/CoreBench.hpp"

namespace {

using Seconds = std::chrono::duration<double>;

int usage() {
    std::fputs("usage: soak-cleanup --home DIR [--items N]\n", stderr);
    return 2;
}

using tovra::bench::peakKiB;
using tovra::bench::writeFile;

/// A Node project with a lock file and one installed package of a few kilobytes.
bool makeProject(const std::string& folder) {
    const std::string package = folder + "/node_modules/left-pad";
    for (const auto& path : {folder, folder + "/node_modules", package}) {
        if (::mkdir(path.c_str(), 0755) != 0) {
            return false;
        }
    }
    return writeFile(folder + "/package.json", R"({"name":"app","dependencies":{"left-pad":"1.3.0"}})") &&
           writeFile(folder + "/package-lock.json", R"({"lockfileVersion":3})") &&
           writeFile(package + "/package.json", R"({"name":"left-pad","version":"1.3.0"})") &&
           writeFile(package + "/index.js", std::string(6000, 'x'));
}

class Phase {
public:
    explicit Phase(const char* name) : name_(name), start_(std::chrono::steady_clock::now()) {}
    void done(const std::string& what) const {
        const Seconds elapsed = std::chrono::steady_clock::now() - start_;
        std::printf("%-8s seconds=%.3f peak_rss_kib=%ld %s\n", name_, elapsed.count(), peakKiB(),
                    what.c_str());
        std::fflush(stdout);
    }

private:
    const char* name_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

int main(int argc, char** argv) {
    std::string home;
    long items = 10000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--home") == 0 && i + 1 < argc) {
            home = argv[++i];
        } else if (std::strcmp(argv[i], "--items") == 0 && i + 1 < argc) {
            items = std::strtol(argv[++i], nullptr, 10);
        } else {
            return usage();
        }
    }
    if (home.empty() || items < 1 || !home.starts_with('/') || ::mkdir(home.c_str(), 0755) != 0) {
        return usage();
    }
    ::setenv("HOME", home.c_str(), 1);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        ::unsetenv(name);
    }
    const std::string projects = home + "/Projects";
    if (::mkdir(projects.c_str(), 0755) != 0) {
        return usage();
    }

    Phase making("make");
    for (long i = 0; i < items; ++i) {
        if (!makeProject(projects + "/app-" + std::to_string(i))) {
            std::fprintf(stderr, "soak-cleanup: cannot make project %ld\n", i);
            return 1;
        }
    }
    making.done("projects=" + std::to_string(items));

    Phase scanning("scan");
    const auto listing = std::make_shared<tovra::SystemProcessListing>();
    const tovra::RuleBook rules = tovra::RuleBook::load();
    const tovra::DiskScanner scanner =
        tovra::appScanner({std::make_shared<tovra::NodeAdapter>()}, rules, listing, home);
    const tovra::ScanSession session =
        scanner.scan(tovra::appScanOptions({projects}, 500), {}, nullptr, std::stop_token{});
    scanning.done("findings=" + std::to_string(session.findings.size()));

    Phase planning("plan");
    std::set<std::string> selected;
    for (const auto& finding : session.findings) {
        if (finding.ruleID == "node.modules") {
            selected.insert(finding.id);
        }
    }
    const auto built =
        tovra::PlanBuilder::build(session, selected, rules, {}, std::chrono::system_clock::now());
    planning.done("items=" + std::to_string(built.plan.items.size()));

    Phase cleaning("clean");
    const std::string dataHome = home + "/.local/share";
    // The plan's five minutes are the application's rule; a soak that outlasts them counts as a failure.
    const auto run = tovra::bench::executeJournaled(rules, built.plan, home, listing,
                                                    std::make_shared<tovra::SystemTrasher>(dataHome));
    if (!run) {
        std::fputs("soak-cleanup: cannot begin the run's journal\n", stderr);
        return 1;
    }
    const tovra::ExecutionReport& report = run->report;
    long moved = 0;
    for (const auto& result : report.items) {
        moved += result.status == tovra::ItemStatus::succeeded && result.trashedPath ? 1 : 0;
    }
    cleaning.done("trashed=" + std::to_string(moved) + " journaled=" + std::to_string(run->journaled));

    Phase restoring("restore");
    const long restored = tovra::bench::restoreEveryItem(report, dataHome);
    restoring.done("restored=" + std::to_string(restored));

    long back = 0;
    for (long i = 0; i < items; ++i) {
        back +=
            tovra::FS::isDirectory(projects + "/app-" + std::to_string(i) + "/node_modules/left-pad") ? 1 : 0;
    }
    std::printf("back in place: %ld of %ld\n", back, items);
    return moved == items && run->journaled == items && restored == items && back == items ? 0 : 1;
}
