// Times the app model where the user waits on it: start-up with a large stored session and history,
// the lists after a selection change, the search over every finding as the user types, protecting a
// whole category, and the finish of a cleanup run that removes 1,000 of the findings.
//
//   app-model-bench [FINDINGS] [REPORTS] [RUNS] [CLEANUP_RUNS]      (defaults 10000, 200, 15, 3)
//
// It writes a synthetic session of FINDINGS findings and a history of REPORTS cleanup runs into a
// temporary data folder, then starts the model over it RUNS times, and times the protection and a
// cleanup run CLEANUP_RUNS times (each moves 1,000 real folders to a temporary Trash, which takes
// seconds), and prints the best, the median and the worst of each figure in milliseconds (on a shared
// machine the best is the closest to an idle one). Targets: ready within 300 ms; lists after a selection
// change and after a search keystroke within 16 ms (one frame). The protection and the run's finish each save
// the whole session, so they are reported without a target.

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TovraCore/adapters/AppScan.hpp"
#include "TovraCore/adapters/ProcessCommandRunner.hpp"
#include "TovraCore/engine/DiskMetricsReader.hpp"
#include "TovraCore/execution/SystemTrasher.hpp"
#include "TovraCore/model/Json.hpp"
#include "TovraCore/platform/EntryStatus.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/UserFolders.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "bench/BenchHome.hpp"
#include "bench/Figures.hpp"
#include "bench/SyntheticSession.hpp"

namespace {

using namespace tovra;
using Clock = std::chrono::steady_clock;

/// A node-modules folder "<root>/Run<index>/node_modules" holding one small file, and its finding.
Finding realFinding(const std::string& root, std::size_t index) {
    const std::string project = root + "/Run" + std::to_string(index);
    const std::string path = project + "/node_modules";
    std::filesystem::create_directories(path);
    std::FILE* file = std::fopen((path + "/index.js").c_str(), "w");
    if (file == nullptr) {
        std::abort();
    }
    std::fputs("module.exports = 1;\n", file);
    std::fclose(file);
    Finding finding;
    finding.id = "node.modules:" + path;
    finding.adapterID = "node";
    finding.ruleID = "node.modules";
    finding.ruleVersion = 1;
    finding.category = FindingCategory::nodeModules;
    finding.title = LocalizedText{"rule.node.modules.title", {"Run"}};
    finding.technicalName = "node_modules";
    finding.ownerPath = project;
    finding.targets = {Target::forPath(path, FS::identity(path))};
    finding.size.allocatedBytes = 4096;
    finding.size.estimatedReclaimableBytes = 4096;
    finding.size.confidence = MeasurementConfidence::measured;
    finding.dataClass = DataClass::regenerable;
    finding.protection = ProtectionState::inactiveVerified;
    finding.operation = OperationKind::moveToTrash;
    return finding;
}

using bench::Figures;
using bench::timed;

/// What a page reads after the selection changed: the selected findings with their total, the
/// selectability and figures of every listed row.
void listsAfterSelection(const app::AppModel& model) {
    std::int64_t total = 0;
    for (const Finding& finding : model.selectedFindings()) {
        total += model.countedBytes(finding, true);
    }
    std::size_t selectable = 0;
    for (const Finding& finding : model.findingsInGroup(RecommendationGroup::regenerable)) {
        selectable += model.isSelectable(finding) && model.selection().contains(finding.id) ? 1 : 0;
    }
    if (total < 0 || selectable > model.visibleFindings().size()) {
        std::abort();
    }
}

/// What a page does after a keystroke: the findings that pass the search.
std::size_t searched(const app::AppModel& model) {
    return static_cast<std::size_t>(
        std::count_if(model.visibleFindings().begin(), model.visibleFindings().end(),
                      [&model](const Finding& f) { return model.matchesSearch(f); }));
}

constexpr char kUsage[] =
    "usage: app-model-bench [FINDINGS] [REPORTS] [RUNS] [CLEANUP_RUNS]   (defaults 10000 200 15 3; FINDINGS "
    "at least 100)\n";

/// Argument `index` as a count, `fallback` when it is not given; absent when it is not a number.
std::optional<std::size_t> countArgument(int argc, char** argv, int index, std::size_t fallback) {
    if (argc <= index) {
        return fallback;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(argv[index], &end, 10);
    if (end == argv[index] || *end != '\0' || errno != 0 || argv[index][0] == '-') {
        return std::nullopt;
    }
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    const auto findingArgument = countArgument(argc, argv, 1, 10'000);
    const auto reportArgument = countArgument(argc, argv, 2, 200);
    const auto runArgument = countArgument(argc, argv, 3, 15);
    const auto cleanupArgument = countArgument(argc, argv, 4, 3);
    if (argc > 5 || !findingArgument || !reportArgument || !runArgument || !cleanupArgument ||
        *findingArgument < 100) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    QCoreApplication application(argc, argv);
    const std::size_t findingCount = *findingArgument;
    const std::size_t reportCount = *reportArgument;
    const std::size_t runs = std::max<std::size_t>(1, *runArgument);
    const std::size_t cleanupRuns = std::max<std::size_t>(1, *cleanupArgument);

    const bench::BenchHome place = bench::makeBenchHome("app-model-bench");
    const std::string& home = place.home;
    const std::string& data = place.data;
    // Saved again before each model of the cleanup runs, since protecting a category changes them.
    const AppSettings settings = JSONFileStore<AppSettings>(data + "/settings.json").load().value();

    const RuleBook rules = RuleBook::load();
    const Date now = std::chrono::system_clock::now();
    const ScanSession session = bench::syntheticSession(findingCount, {home + "/Documents"}, rules, now);
    HistoryLog history;
    for (std::size_t i = 0; i < reportCount; ++i) {
        history.reports.push_back(bench::syntheticReport(i, now));
    }
    JSONFileStore<ScanSession>(data + "/last-scan.json").save(session);
    JSONFileStore<HistoryLog>(data + "/history.json").save(history);
    std::printf("session: %zu findings, %ju bytes; history: %zu reports\n", findingCount,
                static_cast<std::uintmax_t>(std::filesystem::file_size(data + "/last-scan.json")),
                reportCount);

    const auto environment = [&] {
        app::AppEnvironment environment = bench::benchEnvironment(place);
        environment.readDisk = [home] {
            return DiskMetricsReader::read(DiskMetricsReader::homeVolumePath(home));
        };
        return environment;
    };

    std::fprintf(stderr, "starting the model %zu times\n", runs);
    Figures ready, firstLists, selection, searchColdEn, searchEn, searchTr;
    for (std::size_t run = 0; run < runs; ++run) {
        std::unique_ptr<app::AppModel> model;
        ready.add(timed([&] { model = std::make_unique<app::AppModel>(environment()); }));
        firstLists.add(timed([&] {
            (void)model->visibleFindings();
            (void)model->recommendations();
            (void)model->categorySummaries();
            (void)model->findingsInGroup(RecommendationGroup::regenerable);
        }));

        const Finding& target = model->recommendations()[run % model->recommendations().size()];
        selection.add(timed([&] {
            model->toggleSelection(target);
            listsAfterSelection(*model);
        }));

        app::L10n::apply(AppLanguage::en);
        searchColdEn.add(timed([&] {
            model->setSearchQuery(QStringLiteral("p"));
            (void)searched(*model);
        }));
        searchEn.add(timed([&] {
            model->setSearchQuery(QStringLiteral("pr"));
            (void)searched(*model);
        }));
        app::L10n::apply(AppLanguage::tr);
        model->setSearchQuery(QStringLiteral("pro"));
        (void)searched(*model);
        searchTr.add(timed([&] {
            model->setSearchQuery(QString::fromUtf8("proj"));
            (void)searched(*model);
        }));
    }

    // Protection and a run's finish change the stored session: each run starts from the same files.
    // Up to 1,000 of the findings are real folders that the run moves to a Trash of the temporary
    // folder; at most half of them, so that the synthetic ones left hold every category (protecting
    // the log category needs one).
    const std::size_t cleaned = std::min<std::size_t>(1'000, findingCount / 2);
    std::fprintf(stderr, "cleaning %zu folders up %zu times\n", cleaned, cleanupRuns);
    Figures sessionSave, protect, finish;
    for (std::size_t run = 0; run < cleanupRuns; ++run) {
        ScanSession withFolders = session;
        for (std::size_t i = 0; i < cleaned; ++i) {
            withFolders.findings[i] = realFinding(home + "/Documents/" + std::to_string(run), i);
        }
        // Both of the figures below include one such save.
        sessionSave.add(
            timed([&] { JSONFileStore<ScanSession>(data + "/last-scan.json").save(withFolders); }));
        JSONFileStore<HistoryLog>(data + "/history.json").save(history);
        JSONFileStore<AppSettings>(data + "/settings.json").save(settings);
        app::AppModel model(environment());

        const auto logs =
            std::find_if(model.visibleFindings().begin(), model.visibleFindings().end(),
                         [](const Finding& f) { return f.category == FindingCategory::appLogs; });
        if (logs == model.visibleFindings().end()) {
            std::fputs("app-model-bench: the session holds no log finding to protect\n", stderr);
            return 1;
        }
        protect.add(timed([&] { model.protect(*logs, ProtectedEntry::Kind::category); }));

        model.setSelection(
            {withFolders.findings.begin(), withFolders.findings.begin() + static_cast<long>(cleaned)}, true);
        model.buildPlan();
        const auto* reviewing = std::get_if<app::ExecutionReviewing>(&model.execution());
        if (reviewing == nullptr || reviewing->plan.items.size() != cleaned) {
            std::fprintf(stderr, "the plan does not hold the %zu folders\n", cleaned);
            return 1;
        }
        // The finish runs on the main thread from the history's change to the finished state.
        Clock::time_point finishStarted{};
        QEventLoop loop;
        QObject::connect(&model, &app::AppModel::historyChanged, [&] { finishStarted = Clock::now(); });
        QObject::connect(&model, &app::AppModel::executionChanged, [&] {
            if (std::holds_alternative<app::ExecutionFinished>(model.execution())) {
                finish.add(Clock::now() - finishStarted);
                loop.quit();
            }
        });
        model.execute(reviewing->plan);
        loop.exec();
        const auto& report = std::get<app::ExecutionFinished>(model.execution()).report;
        const auto succeeded =
            std::count_if(report.items.begin(), report.items.end(),
                          [](const ItemResult& r) { return r.status == ItemStatus::succeeded; });
        if (static_cast<std::size_t>(succeeded) != cleaned ||
            model.session()->findings.size() != findingCount - cleaned) {
            std::fprintf(stderr, "the run cleaned %td of %zu folders\n", succeeded, cleaned);
            return 1;
        }
    }

    ready.print("model ready (start-up)", 44);
    firstLists.print("first lists (visible, recommended, summaries)", 44);
    selection.print("selection change + lists", 44);
    searchColdEn.print("search, first keystroke (texts folded), en", 44);
    searchEn.print("search keystroke, en", 44);
    searchTr.print("search keystroke, tr", 44);
    sessionSave.print("session save alone", 44);
    protect.print("protect a category (marks + session save)", 44);
    const std::string finishName = "run's finish removing " + std::to_string(cleaned) + " (saves included)";
    finish.print(finishName.c_str(), 44);
    std::filesystem::remove_all(place.root);
    return 0;
}
