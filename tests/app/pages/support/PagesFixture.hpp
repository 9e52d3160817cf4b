#pragma once

// The fixture of the pages' tests: the browser's fixture with real files under "home/work" as cache
// findings of the test rule book, a cleanup whose first Trash move the test can hold, and a chooser and
// message sink that record what they were asked.

#include <QTest>

#include <memory>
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

/// How long a page test waits for what it is waiting for.
inline constexpr int kWaitMs = 10'000;

/// `app::putBack` awaited to its end (ten seconds at most; the test fails when it never ends): the
/// message it showed, if any.
[[nodiscard]] inline std::optional<QString> puttingBack(app::AppModel& model, const ItemResult& item,
                                                        app::DestinationChooser& chooser,
                                                        app::MessageSink& sink, QWidget& parent) {
    // Shared with the end, which may come after a wait that gave up.
    auto end = std::make_shared<std::optional<std::optional<QString>>>();
    app::putBack(model, item, chooser, sink, parent,
                 [end](const std::optional<QString>& message) { *end = message; });
    EXPECT_FALSE(end->has_value()) << "ended before the put back returned";
    EXPECT_TRUE(QTest::qWaitFor([&end] { return end->has_value(); }, 10'000)) << "the put back did not end";
    return end->value_or(std::nullopt);
}

}  // namespace tovra::test
