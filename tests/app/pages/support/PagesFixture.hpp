#pragma once

// The fixture of the pages' tests: the browser's fixture with real files under "home/work" as cache
// findings of the test rule book, a cleanup whose first Trash move the test can hold, and a chooser and
// message sink that record what they were asked.

#include <latch>
#include <optional>
#include <string>
#include <vector>

#include "TovraCore/platform/FS.hpp"
#include "app/pages/PutBack.hpp"
#include "support/ExecutorFixture.hpp"
#include "tests/app/browser/support/BrowserFixture.hpp"

namespace tovra::test {

class ScriptedChooser final : public app::DestinationChooser {
public:
    std::optional<std::string> choose(QWidget&, const QString& title, const QString& suggestedName,
                                      const std::string& startFolder) override {
        asked.push_back({title, suggestedName, startFolder});
        return answer;
    }

    struct Ask {
        QString title;
        QString name;
        std::string folder;
    };
    std::optional<std::string> answer;
    std::vector<Ask> asked;
};

class RecordingSink final : public app::MessageSink {
public:
    void show(QWidget&, const QString& message) override { shown.push_back(message); }
    std::vector<QString> shown;
};

class PagesFixture : public BrowserFixture {
protected:
    PagesFixture() {
        makeDirs(work);
        env.rules = testRuleBook();
        auto trasher = env.trasher;
        env.trasher = std::make_shared<ScriptedTrasher>(
            [this, trasher](const std::string& path, const FileIdentity& expected) {
                if (hold && ++moves_ == 1) {
                    entered.count_down();
                    released.wait();
                }
                return trasher->trash(path, expected);
            });
    }

    ~PagesFixture() override { released.count_down(); }

    /// A model whose session holds the files `names` of "home/work", all selected, with a plan under
    /// review.
    [[nodiscard]] std::unique_ptr<app::AppModel> modelReviewing(const std::vector<std::string>& names) {
        std::vector<Finding> findings;
        for (const std::string& name : names) {
            const std::string path = work + "/" + name;
            writeFile(path, "cache of " + name);
            Finding finding =
                sampleFinding(std::string(rule_id::cache) + ":" + path, FindingCategory::appCache);
            finding.ruleID = rule_id::cache;
            finding.targets = {Target::forPath(path, FS::identity(path))};
            findings.push_back(finding);
        }
        ScanSession session = sampleSession(std::move(findings), env.rules.version);
        session.roots = {work};
        store(app::AppStores::kSettingsFileName, configuredSettings());
        store(app::AppStores::kSessionFileName, session);
        auto model = std::make_unique<app::AppModel>(env.make());
        model->setSelection(model->visibleFindings(), true);
        model->buildPlan();
        return model;
    }

    const std::string work = env.home + "/work";
    bool hold = false;
    std::latch entered{1};
    std::latch released{1};
    ScriptedChooser chooser;
    RecordingSink sink;

private:
    int moves_ = 0;
};

}  // namespace tovra::test
