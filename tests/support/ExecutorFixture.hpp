#pragma once

// Running the executor in tests: a process listing and a trasher whose answers the test gives, a
// clock the test moves, and a temporary home with hand-made rules, a scan folder and plan items.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "TovraCore/engine/ProcessListing.hpp"
#include "TovraCore/engine/RuleBook.hpp"
#include "TovraCore/execution/Executor.hpp"
#include "TovraCore/execution/Trashing.hpp"
#include "support/ScanFixture.hpp"
#include "support/ScriptedRunner.hpp"
#include "support/TestSupport.hpp"

namespace tovra::test {

/// Hands every request to `action` and records the paths it was asked to move. An action that takes
/// no `BeforeTrashRename` never calls one, nor does it look at the protected folders.
class ScriptedTrasher final : public Trashing {
public:
    using Action = std::function<TrashResult(const std::string& path, const FileIdentity& expected,
                                             const FolderIdentities& protectedFolders,
                                             const BeforeTrashRename& beforeRename)>;
    using PlainAction = std::function<TrashResult(const std::string& path, const FileIdentity& expected)>;

    explicit ScriptedTrasher(Action action) : action_(std::move(action)) {}
    explicit ScriptedTrasher(PlainAction action)
        : action_([action = std::move(action)](const std::string& path, const FileIdentity& expected,
                                               const FolderIdentities&,
                                               const BeforeTrashRename&) { return action(path, expected); }) {
    }

    std::vector<std::string> calls;

    using Trashing::trash;
    [[nodiscard]] TrashResult trash(const std::string& path, const FileIdentity& expected,
                                    const FolderIdentities& protectedFolders,
                                    const BeforeTrashRename& beforeRename) override {
        calls.push_back(path);
        return action_(path, expected, protectedFolders, beforeRename);
    }

private:
    Action action_;
};

/// A clock that stands still until the test moves it; copies of `clock()` see every move.
class SettableClock {
public:
    explicit SettableClock(Date start) : now_(std::make_shared<Date>(start)) {}

    [[nodiscard]] Executor::Clock clock() const {
        return [now = now_] { return *now; };
    }
    [[nodiscard]] Date now() const { return *now_; }
    void set(Date date) { *now_ = date; }

private:
    std::shared_ptr<Date> now_;
};

/// A process running `executable` (a full path) in `workingDirectory`, with known arguments.
[[nodiscard]] ProcessInfoSnapshot process(const std::string& executable,
                                          std::optional<std::string> workingDirectory = {},
                                          std::optional<std::string> bundleID = {});

/// Rule ids of `testRuleBook()`.
namespace rule_id {
/// Regenerable, moved to the Trash, anywhere in the scan folders; no process guards.
inline constexpr const char* cache = "test.cache";
/// The same, guarded: in use while "node" runs in the owning project, uncertain while "watcher" runs.
inline constexpr const char* guarded = "test.guarded";
/// User data shown for review only, which the user may trash by hand.
inline constexpr const char* manual = "test.manual";
/// User data shown for review only.
inline constexpr const char* analysis = "test.analysis";
inline constexpr const char* image = "test.image";
inline constexpr const char* buildCache = "test.buildCache";
}  // namespace rule_id

/// The rules above, every one of version 1, in a book of version 7.
[[nodiscard]] RuleBook testRuleBook();

/// A temporary home "<dir>/home" with the scan folder "home/work" and the data home
/// "home/.local/share" (where the Trash lies), and an executor over fakes the test can change.
class ExecutorTest : public ::testing::Test {
protected:
    ExecutorTest();

    [[nodiscard]] Executor executor() const;

    /// A plan made now (by the test clock) with the scan folder `work` and the rule book's version.
    [[nodiscard]] CleanupPlan planOf(std::vector<PlanItem> items) const;

    /// An ordinary item of the rule for `path`, with the path's identity when it exists now, the
    /// rule's operation and data class, and an estimate of 1,000 bytes.
    [[nodiscard]] PlanItem pathItem(const std::string& ruleID, const std::string& path) const;
    [[nodiscard]] PlanItem imageItem(const std::string& imageID, std::optional<std::int64_t> estimate) const;
    [[nodiscard]] PlanItem buildCacheItem() const;

    [[nodiscard]] ExecutionReport run(const CleanupPlan& plan,
                                      const std::vector<ProtectedEntry>& protectedEntries = {},
                                      const Executor::Progress& progress = {},
                                      std::stop_token stop = {}) const;

    /// The status and reason of each result, as "status key|arg|...".
    [[nodiscard]] static std::vector<std::string> outcomes(const ExecutionReport& report);
    [[nodiscard]] static std::string outcome(const ItemResult& result);

    /// A socket file where the Docker client looks for the desktop engine (made once), and an answer
    /// of the runner to the engine probe with a supported version.
    void startEngine();

    /// Whether the home Trash holds nothing at all.
    [[nodiscard]] bool trashIsEmpty() const;

    TempDir dir;
    const std::string home = dir / "home";
    const std::string work = home + "/work";
    const std::string dataHome = home + "/.local/share";
    RuleBook rules = testRuleBook();
    std::shared_ptr<ScriptedRunner> runner = std::make_shared<ScriptedRunner>();
    std::shared_ptr<FixedProcessListing> processes = std::make_shared<FixedProcessListing>();
    std::shared_ptr<Trashing> trasher;
    SettableClock clock{std::chrono::sys_days{std::chrono::year{2026} / 12 / 14} + std::chrono::hours{9}};
};

}  // namespace tovra::test
