// The cost of choosing names in the Trash: N folders moved to the Trash by the executor, with the run's
// journal written as the application writes it (an intent line before each move, a result after it),
// then every one put back. The folders lie in N distinct projects and are named
//   unique  "item-<i>", a name of their own each;
//   same    "node_modules", all of them;
//   stale   "node_modules", with M stale "node_modules.*" entries already in the Trash.
// Prints one line: the wall time of the cleanup and of the restore, the names claimed per item, where
// an item's time goes (the check of the running processes right before it, the syncs of its Trash
// record and of the run's journal, its rename, and the rest), how often the run read the mount table,
// the peak memory, and how the items ended.
//
//   trash-names --home DIR --case unique|same|stale [--items N] [--stale M] [--mounts K] [--bindfs]
//
// DIR must not exist yet; it becomes the home folder of the run (HOME is set to it and the XDG
// variables are cleared, so the Trash and the data folder lie inside it). N defaults to 10000, M to
// 50000. With K above 0 or --bindfs (root only) the run first moves into a mount namespace of its own
// (private propagation, so nothing reaches the rest of the system, and everything goes with the
// process). There K above 0 mounts K small tmpfs file systems in DIR/mounts, so that the mount table
// has K more lines; --bindfs shows DIR again over itself through bindfs (/usr/bin/bindfs), so that the
// whole home, its Trash included, lies on a FUSE file system without the no-replace rename, as a home
// on NFS or a disk read through ntfs-3g does; it is unmounted again at the end. Every item is
// planned under the large-files rule (any name, below the scan folder), so the three cases differ only in
// their names. Exit status: 0 when every item went to the Trash and came back, 1 otherwise, 2 for bad
// arguments.

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "TovraCore/engine/SystemProcessListing.hpp"
#include "TovraCore/execution/Executor.hpp"
#include "TovraCore/execution/SystemTrasher.hpp"
#include "TovraCore/platform/EntryStatus.hpp"
#include "TovraCore/platform/FS.hpp"
#include "bench/CoreBench.hpp"
#include "support/Shares.hpp"

namespace {

using Seconds = std::chrono::duration<double>;
using Clock = std::chrono::steady_clock;
constexpr const char* kRuleID = "files.large";

/// Adds the time `call` takes to `total`; its result.
template <class Call>
auto timed(Seconds& total, const Call& call) {
    const auto start = Clock::now();
    auto result = call();
    total += Clock::now() - start;
    return result;
}

/// The system's file-system calls, with the time spent syncing and renaming added up.
class TimedFileSystemCalls final : public tovra::FileSystemCalls {
public:
    mutable Seconds syncs{};
    mutable Seconds renames{};

    [[nodiscard]] int fsync(int fd) const override {
        return timed(syncs, [&] { return system().fsync(fd); });
    }
    [[nodiscard]] int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                                unsigned int flags) const override {
        return timed(renames, [&] { return system().renameat2(fromFolder, from, toFolder, to, flags); });
    }
};

/// The system's process listing, with the time its listings take added up: the check of the running
/// processes that the executor makes right before each item.
class TimedProcessListing final : public tovra::ProcessListing {
public:
    mutable Seconds checks{};

    [[nodiscard]] tovra::ProcessTable list() const override {
        return timed(checks, [&] { return system_.list(); });
    }
    [[nodiscard]] tovra::ProcessTable list(const tovra::ProcessInterest& interest) const override {
        return timed(checks, [&] { return system_.list(interest); });
    }

private:
    tovra::SystemProcessListing system_;
};

/// Milliseconds per item.
double perItem(Seconds total, long items) {
    return total.count() * 1000.0 / static_cast<double>(items);
}

int usage() {
    std::fputs(
        "usage: trash-names --home DIR --case unique|same|stale [--items N] [--stale M] [--mounts K]\n",
        stderr);
    return 2;
}

/// Mounts `count` small tmpfs file systems in `folder` (made here); false, with errno set, when that
/// fails.
bool makeMounts(const std::string& folder, long count) {
    if (::mkdir(folder.c_str(), 0755) != 0) {
        return false;
    }
    for (long i = 0; i < count; ++i) {
        const std::string point = folder + "/m-" + std::to_string(i);
        if (::mkdir(point.c_str(), 0755) != 0 ||
            ::mount("trash-names", point.c_str(), "tmpfs", 0, "size=64k") != 0) {
            return false;
        }
    }
    return true;
}

using tovra::bench::peakKiB;
using tovra::bench::writeFile;

/// A project folder holding the folder `name` with one small file.
bool makeItem(const std::string& project, const std::string& name) {
    return ::mkdir(project.c_str(), 0755) == 0 && ::mkdir((project + "/" + name).c_str(), 0755) == 0 &&
           writeFile(project + "/" + name + "/index.js", std::string(2000, 'x'));
}

/// Info files of `count` earlier items named "node_modules" in the home Trash, as another program's
/// or an earlier run's leftovers: "node_modules", then "node_modules.2" on.
bool makeStaleEntries(const std::string& trash, long count) {
    for (const auto& folder : {trash, trash + "/files", trash + "/info"}) {
        if (::mkdir(folder.c_str(), 0700) != 0) {
            return false;
        }
    }
    const std::string info = "[Trash Info]\nPath=/old/node_modules\nDeletionDate=2026-12-01T09:00:00\n";
    for (long n = 1; n <= count; ++n) {
        const std::string name = n == 1 ? "node_modules" : "node_modules." + std::to_string(n);
        if (!writeFile(trash + "/info/" + name + ".trashinfo", info)) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string home;
    std::string which;
    long items = 10000;
    long stale = 50000;
    long mounts = 0;
    bool onBindfs = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--home") == 0 && i + 1 < argc) {
            home = argv[++i];
        } else if (std::strcmp(argv[i], "--case") == 0 && i + 1 < argc) {
            which = argv[++i];
        } else if (std::strcmp(argv[i], "--items") == 0 && i + 1 < argc) {
            items = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--stale") == 0 && i + 1 < argc) {
            stale = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--mounts") == 0 && i + 1 < argc) {
            mounts = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--bindfs") == 0) {
            onBindfs = true;
        } else {
            return usage();
        }
    }
    if (home.empty() || items < 1 || stale < 0 || mounts < 0 || !home.starts_with('/') ||
        (which != "unique" && which != "same" && which != "stale") || ::mkdir(home.c_str(), 0755) != 0) {
        return usage();
    }
    if ((mounts > 0 || onBindfs) && !tovra::test::enterPrivateMountNamespace()) {
        std::fprintf(stderr, "trash-names: cannot make a mount namespace (needs root): %s\n",
                     std::strerror(errno));
        return 1;
    }
    // The kernel keeps what bindfs told it, as it does for a home on such a disk.
    std::optional<tovra::test::AnsweringShare> bindfs;
    if (onBindfs &&
        !bindfs.emplace(home, home, std::nullopt, tovra::test::KernelKeeps::answers).isMounted()) {
        std::fputs("trash-names: cannot mount bindfs (needs root, /dev/fuse and /usr/bin/bindfs)\n", stderr);
        return 1;
    }
    if (mounts > 0 && !makeMounts(home + "/mounts", mounts)) {
        std::fprintf(stderr, "trash-names: cannot make %ld mounts (needs root): %s\n", mounts,
                     std::strerror(errno));
        return 1;
    }
    ::setenv("HOME", home.c_str(), 1);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        ::unsetenv(name);
    }
    const std::string projects = home + "/Projects";
    const std::string dataHome = home + "/.local/share";
    for (const auto& folder : {projects, home + "/.local", dataHome}) {
        if (::mkdir(folder.c_str(), 0755) != 0) {
            return usage();
        }
    }
    if (which == "stale" && !makeStaleEntries(dataHome + "/Trash", stale)) {
        std::fputs("trash-names: cannot make the stale Trash entries\n", stderr);
        return 1;
    }

    const tovra::RuleBook rules = tovra::RuleBook::load();
    const tovra::CleanupRule* rule = rules.rule(kRuleID);
    if (rule == nullptr) {
        std::fputs("trash-names: the rule book has no large-files rule\n", stderr);
        return 1;
    }
    tovra::CleanupPlan plan;
    plan.id = tovra::Uuid::random();
    plan.ruleSetVersion = rules.version;
    plan.selectedRoots = {projects};
    for (long i = 0; i < items; ++i) {
        const std::string project = projects + "/p-" + std::to_string(i);
        const std::string name = which == "unique" ? "item-" + std::to_string(i) : "node_modules";
        if (!makeItem(project, name)) {
            std::fprintf(stderr, "trash-names: cannot make item %ld\n", i);
            return 1;
        }
        tovra::PlanItem item;
        item.id = tovra::Uuid::random();
        item.findingID = std::string(kRuleID) + ":" + project + "/" + name;
        item.ruleID = kRuleID;
        item.ruleVersion = rule->version;
        item.target = tovra::Target::forPath(project + "/" + name, tovra::FS::identity(project + "/" + name));
        item.operation = tovra::OperationKind::moveToTrash;
        item.expectedClass = rule->dataClass;
        plan.items.push_back(std::move(item));
    }
    plan.createdAt = std::chrono::system_clock::now();
    plan.expiresAt = plan.createdAt + tovra::CleanupPlan::lifetime;

    const TimedFileSystemCalls calls;
    const auto listing = std::make_shared<TimedProcessListing>();
    const auto trasher = std::make_shared<tovra::SystemTrasher>(dataHome, calls);
    const auto cleanStart = std::chrono::steady_clock::now();
    const auto run = tovra::bench::executeJournaled(rules, plan, home, listing, trasher, calls);
    if (!run) {
        std::fputs("trash-names: cannot begin the journal\n", stderr);
        return 1;
    }
    const tovra::ExecutionReport& report = run->report;
    const Seconds cleaning = std::chrono::steady_clock::now() - cleanStart;

    std::map<std::string, long> endings;
    long moved = 0;
    for (const auto& result : report.items) {
        const bool went = result.status == tovra::ItemStatus::succeeded && result.trashedPath;
        moved += went ? 1 : 0;
        ++endings[went ? "succeeded" : result.reason ? result.reason->key : "?"];
    }

    const auto restoreStart = std::chrono::steady_clock::now();
    const long restored = tovra::bench::restoreEveryItem(report, dataHome);
    const Seconds restoring = std::chrono::steady_clock::now() - restoreStart;

    std::string ended;
    for (const auto& [ending, count] : endings) {
        ended += " " + ending + "=" + std::to_string(count);
    }
    const Seconds other = cleaning - listing->checks - calls.syncs - calls.renames;
    std::printf(
        "case=%s disk=%s items=%ld stale=%ld mounts=%ld clean_seconds=%.2f restore_seconds=%.2f "
        "claims_per_item=%.3f "
        "item_ms: checks=%.3f syncs=%.3f rename=%.3f other=%.3f mount_table_reads=%d peak_rss_kib=%ld "
        "restored=%ld%s\n",
        which.c_str(), onBindfs ? "bindfs" : "local", items, which == "stale" ? stale : 0L, mounts,
        cleaning.count(), restoring.count(),
        static_cast<double>(trasher->names().claims()) / static_cast<double>(items),
        perItem(listing->checks, items), perItem(calls.syncs, items), perItem(calls.renames, items),
        perItem(other, items), trasher->mountTableReads(), peakKiB(), restored, ended.c_str());
    return moved == items && restored == items ? 0 : 1;
}
