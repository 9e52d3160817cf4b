#pragma once

// Real files under "home/work" as cache findings of the test rule book, and a cleanup whose first Trash
// move the test can hold, so that a sheet, a page or a quit can be tried while the run is under way.

#include <latch>
#include <memory>
#include <string>
#include <vector>

#include "TovraCore/platform/EntryStatus.hpp"
#include "TovraCore/platform/FS.hpp"
#include "support/ExecutorFixture.hpp"
#include "tests/app/shell/support/ShellFixture.hpp"

namespace tovra::test {

/// `Base` is the shell's fixture or one built on it.
template <class Base = ShellFixture>
class CleanupFixture : public Base {
protected:
    CleanupFixture() {
        makeDirs(work);
        this->env.rules = testRuleBook();
        auto trasher = this->env.trasher;
        this->env.trasher = std::make_shared<ScriptedTrasher>(
            [this, trasher](const std::string& path, const FileIdentity& expected,
                            const FolderIdentities& protectedFolders, const BeforeTrashRename& beforeRename) {
                if (hold && ++moves_ == 1) {
                    entered.count_down();
                    released.wait();
                }
                return trasher->trash(path, expected, protectedFolders, beforeRename);
            });
    }

    ~CleanupFixture() override { released.count_down(); }

    /// A model whose session holds the files `names` of the work folder, all selected, with a plan
    /// under review.
    [[nodiscard]] std::unique_ptr<app::AppModel> modelReviewing(const std::vector<std::string>& names) {
        std::vector<std::string> paths;
        for (const std::string& name : names) {
            paths.push_back(work + "/" + name);
        }
        return modelReviewingFiles(paths);
    }

    /// The same with the files at `paths` (made here) as the session's findings, in the work folder or
    /// elsewhere.
    [[nodiscard]] std::unique_ptr<app::AppModel> modelReviewingFiles(const std::vector<std::string>& paths) {
        std::vector<Finding> findings;
        for (const std::string& path : paths) {
            writeFile(path, "cache of " + FS::lastPathComponent(path));
            Finding finding =
                sampleFinding(std::string(rule_id::cache) + ":" + path, FindingCategory::appCache);
            finding.ruleID = rule_id::cache;
            finding.targets = {Target::forPath(path, FS::identity(path))};
            findings.push_back(finding);
        }
        ScanSession session = sampleSession(std::move(findings), this->env.rules.version);
        session.roots = {work};
        this->store(app::AppStores::kSettingsFileName, this->configuredSettings());
        this->store(app::AppStores::kSessionFileName, session);
        auto model = std::make_unique<app::AppModel>(this->env.make());
        model->setSelection(model->visibleFindings(), true);
        model->buildPlan();
        return model;
    }

    const std::string work = this->env.home + "/work";
    /// Whether the first Trash move waits for `released`; it then counts `entered` down first.
    bool hold = false;
    std::latch entered{1};
    std::latch released{1};

private:
    int moves_ = 0;
};

}  // namespace tovra::test
