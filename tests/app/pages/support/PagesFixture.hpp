#pragma once

// The fixture of the pages' tests: the browser's fixture with real files under "home/work" as cache
// findings of the test rule book, a cleanup whose first Trash move the test can hold, and a chooser and
// message sink that record what they were asked.

#include <optional>
#include <string>
#include <vector>

#include "app/pages/PutBack.hpp"
#include "tests/app/browser/support/BrowserFixture.hpp"
#include "tests/app/shell/support/CleanupFixture.hpp"

namespace tovra::test {

class ScriptedChooser final : public app::DestinationChooser {
public:
    std::optional<std::string> choose(QWidget&, const QString& title, const app::PutBackName& offered,
                                      const std::string& startFolder) override {
        asked.push_back({title, offered.name, startFolder, offered.shortened});
        return answer;
    }

    struct Ask {
        QString title;
        QString name;
        std::string folder;
        bool shortened = false;
    };
    std::optional<std::string> answer;
    std::vector<Ask> asked;
};

class RecordingSink final : public app::MessageSink {
public:
    void show(QWidget&, const QString& message) override { shown.push_back(message); }
    std::vector<QString> shown;
};

class PagesFixture : public CleanupFixture<BrowserFixture> {
protected:
    ScriptedChooser chooser;
    RecordingSink sink;
};

}  // namespace tovra::test
