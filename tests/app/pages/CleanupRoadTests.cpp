// The whole cleanup road through the main window's real widgets: a developer's home scanned by the
// application's scanner, the recommended findings cleaned up into the home Trash by the application's
// executor, and one item put back from the history page, with the file system checked at each step.

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <regex>

#include "TovraCore/engine/RuleBook.hpp"
#include "TovraCore/execution/SystemTrasher.hpp"
#include "TovraCore/model/JSONFileStore.hpp"
#include "app/ApplicationViews.hpp"
#include "app/model/L10n.hpp"
#include "app/pages/ExecutionSheet.hpp"
#include "app/pages/HistoryList.hpp"
#include "app/pages/HistoryView.hpp"
#include "app/pages/PlanReviewView.hpp"
#include "app/pages/ResultView.hpp"
#include "app/platform/DiskScanRunner.hpp"
#include "app/shell/MainWindow.hpp"
#include "app/shell/ScanToolbar.hpp"
#include "app/shell/SheetPresenter.hpp"
#include "support/DeveloperHome.hpp"
#include "support/ScanFixture.hpp"
#include "tests/app/pages/support/PagesFixture.hpp"

namespace tovra::test {
namespace {

namespace fs = std::filesystem;
using app::ExecutionFinished;
using app::ExecutionNone;
using Sheet = app::SheetPresenter::Sheet;

constexpr int kRoadWaitMs = 20'000;

/// What a test can tell about one entry of a tree: its type, its permission bits, and its content (a
/// file's bytes, a link's target).
struct Entry {
    fs::file_type type = fs::file_type::none;
    mode_t mode = 0;
    std::string content;

    friend bool operator==(const Entry&, const Entry&) = default;
};

/// Every entry below `root` by its path relative to `root`, symbolic links not followed, leaving out the
/// folders `skipped` and what they hold.
std::map<std::string, Entry> snapshot(const std::string& root, const std::vector<std::string>& skipped) {
    std::map<std::string, Entry> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string path = it->path().string();
        if (std::find(skipped.begin(), skipped.end(), path) != skipped.end()) {
            it.disable_recursion_pending();
            continue;
        }
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        Entry entry{it->symlink_status().type(), static_cast<mode_t>(st.st_mode & 07777), {}};
        if (entry.type == fs::file_type::regular) {
            entry.content = readFile(path);
        } else if (entry.type == fs::file_type::symlink) {
            entry.content = fs::read_symlink(path).string();
        }
        EXPECT_TRUE(entries.emplace(it->path().lexically_relative(root).string(), std::move(entry)).second);
    }
    return entries;
}

/// The bytes the tree at `root` takes on disk: the blocks of every entry, `root` included.
std::int64_t allocatedBytes(const std::string& root) {
    std::int64_t total = 0;
    const auto add = [&](const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        total += static_cast<std::int64_t>(st.st_blocks) * 512;
    };
    add(root);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        add(entry.path().string());
    }
    return total;
}

/// The names in `folder`.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

/// `date` as a Trash info file's local time without a zone.
std::string localTime(std::chrono::system_clock::time_point date) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

/// Puts back the history row of the item that was at `path`, as the user does: a click on the row's
/// painted Put back. The one place that knows how a row offers put back.
void putBackRow(app::HistoryView& page, const std::string& path) {
    app::HistoryList& list = page.list();
    const app::HistoryListModel& rows = list.historyModel();
    for (int n = 0; n < rows.rowCount(); ++n) {
        const QModelIndex index = rows.index(n);
        if (!rows.isItem(index) || rows.item(index).target != QString::fromStdString(path)) {
            continue;
        }
        list.scrollTo(index);
        if (const auto button =
                list.rowDelegate().actionRect(list.visualRect(index), index, app::HistoryAction::putBack)) {
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, button->center());
            return;
        }
    }
    ADD_FAILURE() << "no row puts back " << path;
}

/// A home with one Node project and a large download, scanned and cleaned by the application's own
/// scanner and executor, with no tools and no running processes, and the Trash of that home: HOME and
/// the XDG folders point into it, so nothing reaches the real home.
class CleanupRoad : public BrowserFixture {
protected:
    CleanupRoad() {
        // Files of distinct contents and modes, so that a put back that loses either shows.
        writeFile(modules + "/.bin/left-pad", "#!/bin/sh\nexec node ../left-pad/index.js \"$@\"\n");
        fs::permissions(modules + "/.bin/left-pad", fs::perms(0755));
        writeFile(modules + "/left-pad/index.js", "module.exports = (s, n) => s.padStart(n);\n");
        fs::permissions(modules + "/left-pad/index.js", fs::perms(0640));
        writeFile(modules + "/left-pad/package.json", "{\"name\": \"left-pad\"}\n");
        fs::permissions(modules + "/left-pad/package.json", fs::perms(0444));
        fs::create_symlink("../left-pad/index.js", modules + "/.bin/pad");
        fs::permissions(modules + "/left-pad", fs::perms(0700));
        writeFile(project + "/src/index.js", "require('left-pad');\n");

        env.home = home.home();
        env.dataFolder = dataHome + "/tovra";
        env.rules = RuleBook::load();
        AppSettings settings = configuredSettings();
        settings.selectedRoots = home.scanFolders();
        settings.largeFileThresholdMB = 1;
        store(app::AppStores::kSettingsFileName, settings);
        app::AppEnvironment environment = env.make();
        environment.now = [] { return std::chrono::system_clock::now(); };
        environment.makeScanRunner = [] {
            return std::make_unique<app::DiskScanRunner>(noToolRunner(),
                                                         std::make_shared<FixedProcessListing>());
        };
        environment.makeCommandRunner = [] { return noToolRunner(); };
        environment.makeProcessListing = [] { return std::make_shared<FixedProcessListing>(); };
        environment.makeTrasher = [] { return std::make_shared<SystemTrasher>(); };
        model = std::make_unique<app::AppModel>(std::move(environment));

        // The application's views, with the history's questions and messages answered by the test.
        auto views = std::make_shared<app::ViewSlots>(*app::applicationViews());
        views->pages[app::SidebarItem::history] = [this](app::AppModel& model, QWidget* parent) -> QWidget* {
            return new app::HistoryView(model, {fileViewer, chooser, sink}, parent);
        };
        window = std::make_unique<app::MainWindow>(
            *model, [] { return false; }, nullptr, views);
        window->show();
        QApplication::setActiveWindow(window.get());
        settle();
    }

    [[nodiscard]] HistoryLog historyOnDisk() const {
        return JSONFileStore<HistoryLog>(env.dataFolder + "/history.json").load().value_or(HistoryLog{});
    }

    DeveloperHome home;
    const std::string dataHome = home.path(".local/share");
    ScopedEnv homeVariable{"HOME", home.home()};
    ScopedEnv dataVariable{"XDG_DATA_HOME", dataHome};
    ScopedEnv configVariable{"XDG_CONFIG_HOME", home.path(".config")};
    ScopedEnv cacheVariable{"XDG_CACHE_HOME", home.path(".cache")};
    ScopedEnv stateVariable{"XDG_STATE_HOME", home.path(".local/state")};
    // A space in the project's name, so the info file's path must be percent-encoded.
    const std::string project = home.addNodeProject(
        "Projects/web shop", {.dependencies = {"next", "left-pad"}, .buildCaches = {".next"}});
    const std::string modules = project + "/node_modules";
    const std::string buildCache = project + "/.next";
    const std::string download = home.addFile("Downloads/dataset.tar", 3'000'000);
    const std::string trash = dataHome + "/Trash";
    ScriptedChooser chooser;
    RecordingSink sink;
    std::unique_ptr<app::AppModel> model;
    std::unique_ptr<app::MainWindow> window;
};

TEST_F(CleanupRoad, ScanCleanUpTheRecommendedAndPutOneBack) {
    // Everything of the home but the data home (the stores and the Trash).
    const auto original = snapshot(home.home(), {dataHome});
    const auto without = [&](std::map<std::string, Entry> entries, const std::string& folder) {
        const std::string key = fs::path(folder).lexically_relative(home.home()).string();
        std::erase_if(entries, [&](const auto& entry) { return entry.first.starts_with(key); });
        return entries;
    };
    const auto modulesTree = snapshot(modules, {});
    ASSERT_EQ(modulesTree.size(), 7u) << "the package, its data, its scripts and their link";
    const auto buildCacheTree = snapshot(buildCache, {});

    // Scan.
    auto* scanButton = window->scanToolbar().findChild<QPushButton*>(QStringLiteral("scanButton"));
    ASSERT_NE(scanButton, nullptr);
    QTest::mouseClick(scanButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model->session().has_value() && !app::isScanning(model->scanState()); }, kRoadWaitMs));
    settle();
    const std::string modulesID = "node.modules:" + modules;
    const std::string buildCacheID = "node.buildCache:" + buildCache;
    const std::string downloadID = "files.large:" + download;
    std::set<std::string> found;
    for (const auto& finding : model->visibleFindings()) {
        found.insert(finding.id);
    }
    EXPECT_EQ(found, (std::set<std::string>{modulesID, buildCacheID, downloadID}));
    EXPECT_EQ(snapshot(home.home(), {dataHome}), original) << "a scan changes nothing";

    // Select the recommended findings from the summary, which then shows them.
    auto* selectRecommended = window->findChild<QPushButton*>(QStringLiteral("selectRecommendedButton"));
    ASSERT_NE(selectRecommended, nullptr);
    ASSERT_TRUE(selectRecommended->isVisible());
    QTest::mouseClick(selectRecommended, Qt::LeftButton);
    settle();
    EXPECT_EQ(model->sidebar(), app::SidebarItem::recommendations);
    EXPECT_EQ(model->selection(), (app::FindingIDs{modulesID, buildCacheID}))
        << "the download is the user's to judge";

    // Ctrl+Return where the focus now is opens the cleanup sheet with the plan.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_Return, Qt::ControlModifier);
    settle();
    ASSERT_EQ(window->sheets().shownSheet(), Sheet::cleanup);
    QDialog* sheet = window->sheets().dialog(Sheet::cleanup);
    auto* review = sheet->findChild<app::PlanReviewView*>();
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(review->confirmButton().isVisible());
    ASSERT_TRUE(review->confirmButton().isEnabled());

    // Confirm and wait for the result.
    const auto before = std::chrono::system_clock::now();
    QTest::mouseClick(&review->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<ExecutionFinished>(model->execution()); },
                                kRoadWaitMs));
    const auto after = std::chrono::system_clock::now();
    settle();
    auto* result = sheet->findChild<app::ResultView*>();
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(result->isVisible());
    EXPECT_NE(result->trashButton(), nullptr);
    sheet->resize(app::ExecutionSheet::kStartSize);
    settle();
    EXPECT_TRUE(saveScreenshot(*sheet, QStringLiteral("pages"), QStringLiteral("result-road"), {}));

    // Both folders, whole, went to the home Trash, each with its info file; everything else stayed.
    EXPECT_EQ(snapshot(home.home(), {dataHome}), without(without(original, modules), buildCache));
    EXPECT_EQ(namesIn(trash + "/files"), (std::vector<std::string>{".next", "node_modules"}));
    EXPECT_EQ(namesIn(trash + "/info"),
              (std::vector<std::string>{".next.trashinfo", "node_modules.trashinfo"}));
    const auto& report = std::get<ExecutionFinished>(model->execution()).report;
    ASSERT_EQ(report.items.size(), 2u);
    std::optional<ItemResult> modulesItem;
    for (const ItemResult& item : report.items) {
        SCOPED_TRACE(item.item.findingID);
        EXPECT_EQ(item.status, ItemStatus::succeeded);
        ASSERT_TRUE(item.item.target.path && item.trashedPath);
        const std::string name = fs::path(*item.item.target.path).filename().string();
        EXPECT_EQ(*item.trashedPath, trash + "/files/" + name);
        EXPECT_EQ(snapshot(*item.trashedPath, {}), name == ".next" ? buildCacheTree : modulesTree);
        // The figures are what the Trash now holds.
        const std::int64_t trashedBytes = allocatedBytes(*item.trashedPath);
        EXPECT_EQ(item.bytesMovedToTrash, trashedBytes);
        EXPECT_EQ(item.item.estimatedBytes, trashedBytes);

        const std::string info = readFile(trash + "/info/" + name + ".trashinfo");
        std::smatch fields;
        ASSERT_TRUE(
            std::regex_match(info, fields, std::regex("\\[Trash Info\\]\nPath=(.*)\nDeletionDate=(.*)\n")))
            << info;
        std::string encodedPath = *item.item.target.path;
        encodedPath.replace(encodedPath.find("web shop"), 8, "web%20shop");
        EXPECT_EQ(fields[1], encodedPath);
        const std::string deleted = fields[2];
        EXPECT_TRUE(std::regex_match(deleted, std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d")))
            << deleted;
        EXPECT_GE(deleted, localTime(before));
        EXPECT_LE(deleted, localTime(after));
        if (name == "node_modules") {
            modulesItem = item;
        }
    }
    ASSERT_TRUE(modulesItem);
    // What was trashed and when is this user's alone to read.
    for (const auto& [path, mode] :
         std::vector<std::pair<std::string, mode_t>>{{trash, 0700},
                                                     {trash + "/files", 0700},
                                                     {trash + "/info", 0700},
                                                     {trash + "/info/node_modules.trashinfo", 0600},
                                                     {env.dataFolder + "/history.json", 0600}}) {
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
        EXPECT_EQ(st.st_mode & 07777, mode) << path;
    }
    ASSERT_EQ(historyOnDisk().reports.size(), 1u);
    const std::string buildCacheInfo = readFile(trash + "/info/.next.trashinfo");

    // Open History closes the sheet and shows the history page.
    QTest::mouseClick(&result->historyButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(std::holds_alternative<ExecutionNone>(model->execution()));
    EXPECT_EQ(window->sheets().shownSheet(), std::nullopt);
    ASSERT_EQ(model->sidebar(), app::SidebarItem::history);
    auto* history = window->findChild<app::HistoryView*>();
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(history->isVisible());

    // Put node_modules back: it is as it was before the cleanup, byte for byte and mode for mode, and
    // the build cache stays in the Trash with its info file.
    putBackRow(*history, modules);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sink.shown.empty(); }, kRoadWaitMs));
    EXPECT_EQ(sink.shown.front(),
              app::L10n::format(QStringLiteral("history.restored"), {QString::fromStdString(modules)}));
    EXPECT_TRUE(chooser.asked.empty());
    EXPECT_EQ(snapshot(home.home(), {dataHome}), without(original, buildCache));
    EXPECT_EQ(namesIn(trash + "/files"), std::vector<std::string>{".next"});
    EXPECT_EQ(namesIn(trash + "/info"), std::vector<std::string>{".next.trashinfo"});
    EXPECT_EQ(readFile(trash + "/info/.next.trashinfo"), buildCacheInfo);
    const HistoryLog saved = historyOnDisk();
    ASSERT_EQ(saved.reports.size(), 1u);
    EXPECT_EQ(saved.restored, (std::map<Uuid, std::string>{{modulesItem->id(), modules}}));
}

}  // namespace
}  // namespace tovra::test
