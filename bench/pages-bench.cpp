// Times the history page, the plan review and a cleanup's result page where the user waits on them:
//
//   pages-bench [HISTORY_ITEMS] [PLAN_ITEMS] [RESULT_ITEMS]      (defaults 10000, 5000, 10000)
//
// - show: building the page up to its first full paint;
// - laid out again: the event-loop turn, a tenth of a second later, in which the lists lay their rows
//   out again at the width the scroll bars leave them;
// - scroll: the worst of 50 steps from the top to the bottom, each painted;
// - the plan review once more, of 12 items (a screenful) whose titles, technical names and paths each end in
// a
//   letter with 100,000 combining marks;
// - the result page once more, through the execution sheet, of a report whose first item holds its
//   title, technical name and reason as words of 1,000,000 characters of three bytes each (as the
//   cleanup of a stored finding of such texts reports it);
// - for the history page, whose items are real Trash entries (files of the bench's home moved to the
//   Trash of its data home), a refresh as after a change of the Trash: once with every item still
//   there, once after one of them was emptied from the Trash by hand; with how many Trash entries
//   the refresh read again in full (those its memory could not answer for).
// Prints milliseconds of wall time and of the main thread's processor time. Runs offscreen unless
// QT_QPA_PLATFORM says otherwise.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "TovraCore/execution/SystemTrasher.hpp"
#include "TovraCore/model/JSONFileStore.hpp"
#include "TovraCore/model/Json.hpp"
#include "TovraCore/platform/EntryStatus.hpp"
#include "TovraCore/platform/FS.hpp"
#include "TovraCore/platform/UserFolders.hpp"
#include "app/model/AppModel.hpp"
#include "app/pages/ExecutionSheet.hpp"
#include "app/pages/HistoryList.hpp"
#include "app/pages/HistoryView.hpp"
#include "app/pages/PlanReviewView.hpp"
#include "app/pages/PutBack.hpp"
#include "app/pages/ResultView.hpp"
#include "app/platform/FileViewer.hpp"
#include "app/shell/AppStyle.hpp"
#include "bench/BenchHome.hpp"
#include "bench/SyntheticSession.hpp"

namespace {

using namespace tovra;
using Clock = std::chrono::steady_clock;

class NoViewer final : public app::FileViewer {
public:
    void reveal(const std::string&) override {}
    void showTrash(const std::string&) override {}
};

/// Milliseconds of wall time and of this thread's processor time: on a machine shared with other work
/// the second tells what the page cost, whatever the waits for a processor.
struct Spent {
    double wall = 0;
    double cpu = 0;

    [[nodiscard]] Spent max(const Spent& other) const {
        return {std::max(wall, other.wall), std::max(cpu, other.cpu)};
    }
};

double threadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

Spent timed(const std::function<void()>& work) {
    const auto start = Clock::now();
    const double cpuStart = threadCpuMs();
    work();
    return {std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
            threadCpuMs() - cpuStart};
}

/// Shows `page`, lets its lists lay themselves out again once the scroll bars are in (a list does that
/// a tenth of a second later), then scrolls its list top to bottom in 50 painted steps. What an
/// earlier page left to do (a refresh it asked for) is done first, so that it is not counted here.
void measure(const char* name, QWidget& page, const std::function<void()>& build) {
    QCoreApplication::processEvents();
    const Spent show = timed([&] {
        build();
        page.resize(1000, 800);
        page.show();
        QCoreApplication::processEvents();
        page.repaint();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const Spent settle = timed([] { QCoreApplication::processEvents(); });
    Spent worst;
    if (auto* area = page.findChild<QAbstractScrollArea*>()) {
        QScrollBar& bar = *area->verticalScrollBar();
        for (int step = 1; step <= 50; ++step) {
            worst = worst.max(timed([&] {
                bar.setValue(bar.maximum() * step / 50);
                page.repaint();
            }));
        }
    }
    std::printf(
        "%-26s show %7.1f ms (cpu %6.1f)   laid out again %6.1f ms (cpu %6.1f)   "
        "worst scroll step %6.1f ms (cpu %5.1f)\n",
        name, show.wall, show.cpu, settle.wall, settle.cpu, worst.wall, worst.cpu);
}

/// `reports` cleanup reports of ten items each, as a cleanup leaves them: every item a file of the
/// bench's home, moved to the Trash of its data home.
HistoryLog trashedHistory(const bench::BenchHome& place, std::size_t reports, Date now) {
    SystemTrasher trasher(place.root + "/share");
    HistoryLog history;
    for (std::size_t n = 0; n < reports; ++n) {
        ExecutionReport report = bench::syntheticReport(n, now);
        const std::string folder = place.home + "/Code/P" + std::to_string(n);
        std::filesystem::create_directories(folder);
        for (std::size_t item = 0; item < report.items.size(); ++item) {
            ItemResult& result = report.items[item];
            const std::string path = folder + "/part-" + std::to_string(item);
            std::ofstream(path) << "x";
            const auto identity = FS::identity(path);
            const TrashResult moved = identity ? trasher.trash(path, *identity) : TrashResult{};
            if (!identity || !moved.isMoved() || !moved.trashedPath) {
                throw std::runtime_error("cannot move " + path + " to the bench's Trash");
            }
            result.item.target = Target::forPath(path, identity);
            result.originalIdentity = identity;
            result.trashedPath = moved.trashedPath;
        }
        history.reports.push_back(std::move(report));
    }
    return history;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QApplication::setStyle(new tovra::app::AppStyle);
    const std::size_t historyItems = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10'000;
    const std::size_t planItems = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 5'000;
    const std::size_t resultItems = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 10'000;

    const bench::BenchHome place = bench::makeBenchHome("pages-bench");
    const RuleBook rules = RuleBook::load();
    const Date now = std::chrono::system_clock::now();
    const HistoryLog history = trashedHistory(place, (historyItems + 9) / 10, now);
    JSONFileStore<HistoryLog>(place.data + "/history.json").save(history);

    app::AppModel model(bench::benchEnvironment(place));
    std::size_t items = 0;
    for (const auto& report : model.history().reports) {
        items += report.items.size();
    }
    std::printf("history: %zu reports, %zu items; plan: %zu items; result: %zu items\n",
                model.history().reports.size(), items, planItems, resultItems);

    // Qt's own start (fonts, the style's first paint) is paid once by whatever window comes first.
    {
        QWidget first;
        QLabel text(QStringLiteral("Tovra"), &first);
        first.resize(200, 100);
        first.show();
        QCoreApplication::processEvents();
        first.repaint();
    }

    NoViewer viewer;
    app::DialogDestinationChooser chooser;
    app::MessageBoxSink sink;
    std::unique_ptr<app::HistoryView> historyPage;
    QWidget historyHost;
    measure("history page", historyHost, [&] {
        historyPage = std::make_unique<app::HistoryView>(
            model, app::HistoryEnvironment{viewer, chooser, sink}, &historyHost);
        historyPage->resize(1000, 800);
    });
    const auto timedRefresh = [&](const char* name) {
        const TrashSurveyMemory& memory = historyPage->list().historyModel().trashMemory();
        const std::size_t readBefore = memory.entriesRead();
        const Spent refresh = timed([&] {
            historyPage->refresh();
            historyHost.repaint();
        });
        std::printf("%-26s refresh %4.1f ms (cpu %6.1f), %zu Trash entries read again\n", name, refresh.wall,
                    refresh.cpu, memory.entriesRead() - readBefore);
    };
    QCoreApplication::processEvents();
    timedRefresh("history, Trash unchanged");
    // Timed before the Trash watcher's own refresh, which the next page's start runs.
    std::filesystem::remove(*history.reports.back().items.back().trashedPath);
    timedRefresh("history, one item emptied");

    CleanupPlan plan;
    plan.createdAt = now;
    plan.expiresAt = now + CleanupPlan::lifetime;
    for (std::size_t n = 0; n < planItems; ++n) {
        const Finding finding = bench::syntheticFinding(n, rules);
        PlanItem item;
        item.id = Uuid::random();
        item.findingID = finding.id;
        item.category = finding.category;
        item.title = finding.title;
        item.technicalName = finding.technicalName;
        item.target = finding.targets.empty() ? Target::forDockerBuildCache() : finding.targets.front();
        item.operation = OperationKind::moveToTrash;
        item.estimatedBytes = finding.size.estimatedReclaimableBytes;
        plan.items.push_back(item);
    }
    std::unique_ptr<app::PlanReviewView> review;
    QWidget reviewHost;
    measure("plan review", reviewHost, [&] {
        review = std::make_unique<app::PlanReviewView>(model, app::ExecutionReviewing{plan, {}}, &reviewHost);
        review->resize(1000, 800);
    });

    // Items whose every text ends in a letter with 100,000 combining marks, as a stored session can hold.
    std::string marks;
    for (int n = 0; n < 100'000; ++n) {
        marks += "\xCC\x81";
    }
    CleanupPlan markedPlan = plan;
    markedPlan.items.resize(std::min<std::size_t>(12, markedPlan.items.size()));
    for (PlanItem& item : markedPlan.items) {
        item.title = LocalizedText{"x" + marks, {}};
        item.technicalName = "x" + marks;
        item.target = Target::forPath(place.home + "/Code/x" + marks, std::nullopt);
    }
    // Each of its items holds 600 KB of text: a copy of the plan, which the page's start makes, is timed
    // apart.
    const Spent copy = timed([&] { static_cast<void>(CleanupPlan(markedPlan)); });
    std::printf("%-26s copy %7.1f ms (cpu %6.1f)\n", "plan with marks", copy.wall, copy.cpu);
    std::unique_ptr<app::PlanReviewView> markedReview;
    QWidget markedHost;
    measure("plan review, marks", markedHost, [&] {
        markedReview = std::make_unique<app::PlanReviewView>(model, app::ExecutionReviewing{markedPlan, {}},
                                                             &markedHost);
        markedReview->resize(1000, 800);
    });
    markedReview.reset();

    // Most items went to the Trash; now and then one was skipped or failed with a reason that wraps.
    ExecutionReport report;
    report.planID = plan.id;
    report.finishedAt = now;
    for (std::size_t n = 0; n < resultItems; ++n) {
        ItemResult result;
        result.item = plan.items[n % plan.items.size()];
        result.item.id = Uuid::random();
        result.finishedAt = now;
        if (n % 13 == 5) {
            result.status = ItemStatus::failed;
            result.reason = LocalizedText{"trash.error.crossDevice", {result.item.target.path.value_or("")}};
        } else if (n % 7 == 3) {
            result.status = ItemStatus::skipped;
            result.reason = LocalizedText{"exec.skip.inUse", {}};
        } else {
            result.status = ItemStatus::succeeded;
            result.bytesMovedToTrash = result.item.estimatedBytes;
        }
        report.items.push_back(std::move(result));
    }
    std::unique_ptr<app::ResultView> resultPage;
    QWidget resultHost;
    measure("result page", resultHost, [&] {
        resultPage = std::make_unique<app::ResultView>(model, report, viewer, &resultHost);
        resultPage->resize(1000, 800);
    });
    resultPage.reset();

    ExecutionReport megaReport = report;
    {
        // Characters of three bytes each (U+8A9E), as names in many scripts are written.
        const auto mega = [](const std::string& start) {
            std::string word = start;
            for (std::size_t n = start.size(); n < 1'000'000; ++n) {
                word += "\xE8\xAA\x9E";
            }
            return word;
        };
        ItemResult& first = megaReport.items.front();
        first.item.title = LocalizedText{mega("title-"), {}};
        first.item.technicalName = mega("name-");
        first.status = ItemStatus::failed;
        first.reason = LocalizedText{mega("reason-"), {}};
    }
    model.setExecution(app::ExecutionFinished{megaReport});
    std::unique_ptr<app::ExecutionSheet> sheet;
    QWidget sheetHost;
    measure("result page, 1 MB texts", sheetHost, [&] {
        sheet = std::make_unique<app::ExecutionSheet>(model, viewer, &sheetHost);
        sheet->resize(1000, 800);
    });
    sheet.reset();
    model.setExecution(app::ExecutionNone{});
    review.reset();
    historyPage.reset();
    std::filesystem::remove_all(place.root);
    return 0;
}
