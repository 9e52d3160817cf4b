// Times the history page, the plan review and a cleanup's result page where the user waits on them:
//
//   pages-bench [HISTORY_ITEMS] [PLAN_ITEMS] [RESULT_ITEMS]      (defaults 10000, 5000, 10000)
//
// - show: building the page up to its first full paint;
// - scroll: the worst of 50 steps from the top to the bottom, each painted.
// Prints milliseconds. Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "TovraCore/execution/SystemTrasher.hpp"
#include "TovraCore/model/JSONFileStore.hpp"
#include "TovraCore/model/Json.hpp"
#include "TovraCore/platform/UserFolders.hpp"
#include "app/model/AppModel.hpp"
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

double timedMs(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// Shows `page`, then scrolls its list top to bottom in 50 painted steps.
void measure(const char* name, QWidget& page, const std::function<void()>& build) {
    const double show = timedMs([&] {
        build();
        page.resize(1000, 800);
        page.show();
        QCoreApplication::processEvents();
        page.repaint();
    });
    double worst = 0;
    if (auto* area = page.findChild<QAbstractScrollArea*>()) {
        QScrollBar& bar = *area->verticalScrollBar();
        for (int step = 1; step <= 50; ++step) {
            worst = std::max(worst, timedMs([&] {
                                 bar.setValue(bar.maximum() * step / 50);
                                 page.repaint();
                             }));
        }
    }
    std::printf("%-28s show %9.1f ms   worst scroll step %8.2f ms\n", name, show, worst);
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
    HistoryLog history;
    for (std::size_t n = 0; n < (historyItems + 9) / 10; ++n) {
        history.reports.push_back(bench::syntheticReport(n, now));
    }
    JSONFileStore<HistoryLog>(place.data + "/history.json").save(history);

    app::AppModel model(bench::benchEnvironment(place));
    std::size_t items = 0;
    for (const auto& report : model.history().reports) {
        items += report.items.size();
    }
    std::printf("history: %zu reports, %zu items; plan: %zu items; result: %zu items\n",
                model.history().reports.size(), items, planItems, resultItems);

    NoViewer viewer;
    app::FileDialogDestinationChooser chooser;
    app::MessageBoxSink sink;
    std::unique_ptr<app::HistoryView> historyPage;
    QWidget historyHost;
    measure("history page", historyHost, [&] {
        historyPage = std::make_unique<app::HistoryView>(
            model, app::HistoryEnvironment{viewer, chooser, sink}, &historyHost);
        historyPage->resize(1000, 800);
    });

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
    review.reset();
    historyPage.reset();
    std::filesystem::remove_all(place.root);
    return 0;
}
