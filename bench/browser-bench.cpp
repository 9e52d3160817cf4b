// Times the finding browser where the user waits on it, over a synthetic stored session:
//
//   browser-bench [FINDINGS] [RUNS]      (defaults 10000, 5)
//
// - populate: building the large-files page and the recommendations page (every block open) up to their
//   first full paint;
// - scroll: each of 50 steps from the top to the bottom of the recommendations page, painted;
// - keystrokes: typing a three-letter search and clearing it, each refresh painted;
// - outsized inspector: the inspector of a finding whose title, technical name, uncertainty, detail value
//   and evidence are each 1 MB of one word (as a stored session or a scanned file can hold), up to its
//   first full paint with the technical details open.
// Prints the best, median and worst in milliseconds (the worst scroll step and keystroke of each run).
// Targets: each page and the inspector within 100 ms; every scroll step and keystroke within 16 ms (one
// frame at 60 Hz).
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TovraCore/adapters/AppScan.hpp"
#include "TovraCore/adapters/ProcessCommandRunner.hpp"
#include "TovraCore/execution/SystemTrasher.hpp"
#include "TovraCore/model/Json.hpp"
#include "TovraCore/platform/UserFolders.hpp"
#include "app/browser/Confirmer.hpp"
#include "app/browser/FindingDetailView.hpp"
#include "app/browser/FindingListView.hpp"
#include "app/browser/RecommendationsView.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/platform/FileViewer.hpp"
#include "app/shell/AppStyle.hpp"
#include "bench/BenchHome.hpp"
#include "bench/Figures.hpp"
#include "bench/SyntheticSession.hpp"

namespace {

using namespace tovra;
using Clock = std::chrono::steady_clock;

using bench::Figures;
using bench::timed;

/// Lets the page run its gathered refresh, then paints it.
void settleAndPaint(QWidget& page) {
    QCoreApplication::processEvents();
    page.repaint();
}

/// What the inspector would ask the user or the file manager; nothing here presses its buttons.
class NoConfirmer final : public app::Confirmer {
public:
    void ask(QWidget&, const app::Confirmation&, std::function<void()>) override {}
};

class NoFileViewer final : public app::FileViewer {
public:
    void reveal(const std::string&) override {}
    void showTrash(const std::string&) override {}
};

/// `finding` with its title, technical name, uncertainty, detail value and evidence each a megabyte of
/// one word.
Finding outsized(Finding finding) {
    const auto megabyte = [](const std::string& start) { return start + std::string(1'000'000, 'x'); };
    finding.title = LocalizedText{megabyte("title-"), {}};
    finding.technicalName = megabyte("name-");
    finding.uncertainty = {LocalizedText{megabyte("uncertain-"), {}}};
    finding.details = {DetailRow{LocalizedText{"detail.version", {}}, megabyte("value-")}};
    finding.evidence = {LocalizedText{"evidence.node.packageJson", {megabyte("/project-")}}};
    return finding;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QApplication::setStyle(new tovra::app::AppStyle);
    const std::size_t findingCount = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10'000;
    const std::size_t runs = std::max<std::size_t>(1, argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 5);

    const bench::BenchHome place = bench::makeBenchHome("browser-bench");
    const RuleBook rules = RuleBook::load();
    const Date now = std::chrono::system_clock::now();
    JSONFileStore<ScanSession>(place.data + "/last-scan.json")
        .save(bench::syntheticSession(findingCount, {place.documents()}, rules, now));

    app::AppModel model(bench::benchEnvironment(place));
    std::printf("session: %zu findings, %zu large files, %zu block keys\n", model.visibleFindings().size(),
                model.findingsInSection(FindingSection::largeFiles).size(),
                app::RecommendationsView::allBlockKeys(model).size());

    // The model folds every finding's texts for search once per session, at its first search (its own
    // benchmark times that); the keystrokes below time the pages.
    model.setSearchQuery(QStringLiteral("p"));
    const auto folding = timed([&] {
        for (const Finding& finding : model.visibleFindings()) {
            static_cast<void>(model.matchesSearch(finding));
        }
    });
    model.setSearchQuery({});
    std::printf("the model's first search over the session: %.2f ms\n",
                std::chrono::duration<double, std::milli>(folding).count());

    NoConfirmer confirmer;
    NoFileViewer fileViewer;
    const Finding outsizedFinding = outsized(model.visibleFindings().front());
    Figures largeFiles, recommendations, scroll, keystroke, inspector;
    for (std::size_t run = 0; run < runs; ++run) {
        largeFiles.add(timed([&] {
            app::FindingListView page(model, QStringLiteral("empty.largeFiles"));
            page.resize(1000, 800);
            page.show();
            settleAndPaint(page);
        }));

        const auto keys = app::RecommendationsView::allBlockKeys(model);
        model.setExpandedGroups({keys.begin(), keys.end()});
        std::unique_ptr<app::RecommendationsView> page;
        recommendations.add(timed([&] {
            page = std::make_unique<app::RecommendationsView>(model);
            page->resize(1000, 800);
            page->show();
            settleAndPaint(*page);
        }));

        QScrollBar& bar = *page->scrollArea().verticalScrollBar();
        Clock::duration worstStep{};
        for (int step = 1; step <= 50; ++step) {
            worstStep = std::max(worstStep, timed([&] {
                                     bar.setValue(bar.maximum() * step / 50);
                                     settleAndPaint(*page);
                                 }));
        }
        scroll.add(worstStep);

        bar.setValue(0);
        Clock::duration worstKey{};
        for (const char* query : {"p", "pr", "pro", ""}) {
            worstKey = std::max(worstKey, timed([&] {
                                    model.setSearchQuery(QString::fromLatin1(query));
                                    settleAndPaint(*page);
                                }));
        }
        keystroke.add(worstKey);
        page.reset();
        model.setExpandedGroups({});

        inspector.add(timed([&] {
            app::FindingDetailView view(model, outsizedFinding, {confirmer, fileViewer});
            view.technicalDetails().show();
            view.resize(380, 900);
            view.show();
            settleAndPaint(view);
        }));
    }
    largeFiles.print("populate large files", 40, 100);
    recommendations.print("populate recommendations (all open)", 40, 100);
    scroll.print("worst scroll step (50 steps)", 40, 16);
    keystroke.print("worst keystroke (3 letters, clear)", 40, 16);
    inspector.print("inspector of five 1 MB texts", 40, 100);
    std::filesystem::remove_all(place.root);
    return 0;
}
