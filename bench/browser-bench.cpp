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
//   first full paint with the technical details open;
// - marks: the same with each text a letter carrying 100,000 combining marks; and opening the technical
//   details of such an inspector (a value of that kind), up to the paint;
// - lines: the inspector of a finding with 2,000 evidence lines, 2,000 doubts and 2,000 detail rows,
//   technical details open;
// - marked rows: the recommendations page (every block open) of a second stored session whose findings'
//   titles, technical names and owners each carry 100,000 combining marks, populated, and its worst
//   scroll step.
// - enclosing marks: the inspector of a finding whose texts are each a letter with 1,000,000 combining
//   marks of another block (U+20D0, as a scanned file's name can carry), technical details open; and the
//   recommendations page of a third stored session whose findings' titles, technical names and owners each
//   carry 100,000 of them, shown again after a first visit (a page is made anew on each visit), and its
//   worst search keystroke.
// - eight texts of 1,000,000 characters: a fourth stored session, the first whose one recommended
//   finding holds its title, technical name, owner, consequence, reuse, doubt, evidence and a detail
//   value as a word of 1,000,000 characters of three bytes each, freshly loaded for each run: the first
//   visit of the recommendations page (every block open) and, in another fresh model, the first open
//   of that finding's inspector, each up to its first full paint; and the same of the first session.
// - 13 blocks, at random: the inspector of a finding whose texts are each a letter with 1,000,000 marks
//   drawn at random from 13 blocks, and with 1,000,000 U+0301 and U+FE0F at random (marks of one kind to
//   the grapheme rules, of two to composition), technical details open.
// - search over marks out of order: the recommendations page of a stored session whose findings'
//   technical names and owners each carry 100,000 marks alternating U+0301 and U+0316, and of one whose
//   marks are drawn at random from U+0300-U+036F and U+1DC0-U+1DFF (marks whose canonical order differs
//   from their order in the text), with a search typed over it: its first keystroke (which folds the
//   texts the search compares, once per session) and its worst.
// Prints the best, median and worst in milliseconds (the worst scroll step and keystroke of each run).
// Targets: each page and the inspector within 100 ms; every scroll step and keystroke within 16 ms (one
// frame at 60 Hz).
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <string_view>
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

/// The findings of the session with marks: about a screenful of rows.
constexpr std::size_t kMarkedFindings = 24;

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

/// A combining acute accent, in UTF-8.
constexpr std::string_view kAcute = "\xCC\x81";
/// A combining left harpoon above (U+20D0), in UTF-8: a mark outside the combining diacritical marks.
constexpr std::string_view kHarpoon = "\xE2\x83\x90";

/// `start` followed by `count` copies of `mark`, which all sit on its last letter.
std::string marked(const std::string& start, std::string_view mark = kAcute, std::size_t count = 100'000) {
    std::string text = start;
    text.reserve(start.size() + mark.size() * count);
    for (std::size_t n = 0; n < count; ++n) {
        text += mark;
    }
    return text;
}

/// `character` in UTF-8.
std::string utf8Of(char32_t character) {
    std::string text;
    if (character < 0x800) {
        text += static_cast<char>(0xC0 | (character >> 6));
    } else {
        text += static_cast<char>(0xE0 | (character >> 12));
        text += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    }
    text += static_cast<char>(0x80 | (character & 0x3F));
    return text;
}

/// The marks of `ranges` (first and last of each), in UTF-8.
std::vector<std::string> marksOf(std::initializer_list<std::pair<char32_t, char32_t>> ranges) {
    std::vector<std::string> marks;
    for (const auto& [first, last] : ranges) {
        for (char32_t mark = first; mark <= last; ++mark) {
            marks.push_back(utf8Of(mark));
        }
    }
    return marks;
}

/// Combining marks of 13 blocks: diacritical, Cyrillic, Hebrew, Arabic, Syriac, NKo, Samaritan,
/// Devanagari, Thai, diacritical extended and supplement, for symbols, half marks.
const std::vector<std::string>& marksOf13Blocks() {
    static const std::vector<std::string> marks = marksOf({{0x0300, 0x034E},
                                                           {0x0483, 0x0487},
                                                           {0x0591, 0x05BD},
                                                           {0x064B, 0x065F},
                                                           {0x0730, 0x074A},
                                                           {0x07EB, 0x07F3},
                                                           {0x0816, 0x0819},
                                                           {0x0951, 0x0954},
                                                           {0x0E34, 0x0E3A},
                                                           {0x1AB0, 0x1ABD},
                                                           {0x1DC0, 0x1DFF},
                                                           {0x20D0, 0x20DC},
                                                           {0xFE20, 0xFE2F}});
    return marks;
}

/// `start` followed by `count` marks drawn at random from `marks` (the same ones each time).
std::string markedAtRandom(const std::string& start, const std::vector<std::string>& marks,
                           std::size_t count) {
    std::mt19937 random(60);
    std::string text = start;
    for (std::size_t n = 0; n < count; ++n) {
        text += marks[random() % marks.size()];
    }
    return text;
}

/// `finding` with its title, technical name, uncertainty, detail value and evidence each `letter`.
Finding withLetter(Finding finding, const std::string& letter) {
    finding.title = LocalizedText{letter, {}};
    finding.technicalName = letter;
    finding.uncertainty = {LocalizedText{letter, {}}};
    finding.details = {DetailRow{LocalizedText{"detail.version", {}}, letter}};
    finding.evidence = {LocalizedText{letter, {}}};
    return finding;
}

/// `finding` with its title, technical name, uncertainty, detail value and evidence each a letter with
/// `count` copies of `mark`.
Finding withMarks(Finding finding, std::string_view mark = kAcute, std::size_t count = 100'000) {
    return withLetter(std::move(finding), marked("x", mark, count));
}

/// A stored session of `kMarkedFindings` findings in `place` whose technical names and owners are each
/// `marks` after a letter.
void saveSessionWithMarks(const bench::BenchHome& place, const std::string& marks, const RuleBook& rules,
                          Date now) {
    ScanSession session = bench::syntheticSession(kMarkedFindings, {place.documents()}, rules, now);
    for (Finding& finding : session.findings) {
        finding.technicalName = "x" + marks;
        finding.owner = "y" + marks;
    }
    JSONFileStore<ScanSession>(place.data + "/last-scan.json").save(session);
}

/// A stored session of `kMarkedFindings` findings in `place` whose titles, technical names and owners
/// each carry 100,000 copies of `mark`.
void saveMarkedSession(const bench::BenchHome& place, std::string_view mark, const RuleBook& rules,
                       Date now) {
    ScanSession session = bench::syntheticSession(kMarkedFindings, {place.documents()}, rules, now);
    for (Finding& finding : session.findings) {
        finding.title = LocalizedText{marked("x", mark), {}};
        finding.technicalName = marked("x", mark);
        finding.owner = marked("x", mark);
    }
    JSONFileStore<ScanSession>(place.data + "/last-scan.json").save(session);
}

/// One word of `count` characters of three bytes each (U+8A9E), as names in many scripts are written.
std::string threeByteWord(std::size_t count) {
    std::string word;
    word.reserve(3 * count);
    for (std::size_t n = 0; n < count; ++n) {
        word += "\xE8\xAA\x9E";
    }
    return word;
}

/// `finding` with eight texts of 1,000,000 characters each (3 MB in UTF-8): its title, technical name,
/// owner, consequence, reuse, doubt, evidence and a detail value.
Finding withEightMegaTexts(Finding finding) {
    const auto mega = [](const std::string& start) {
        return start + threeByteWord(1'000'000 - start.size());
    };
    finding.title = LocalizedText{mega("title-"), {}};
    finding.technicalName = mega("name-");
    finding.owner = mega("owner-");
    finding.consequence = LocalizedText{mega("consequence-"), {}};
    finding.reuse = LocalizedText{mega("reuse-"), {}};
    finding.uncertainty = {LocalizedText{mega("doubt-"), {}}};
    finding.evidence = {LocalizedText{mega("evidence-"), {}}};
    finding.details = {DetailRow{LocalizedText{"detail.version", {}}, mega("value-")}};
    return finding;
}

/// Opens every block of `model`'s recommendations.
void expandAll(app::AppModel& model) {
    const auto keys = app::RecommendationsView::allBlockKeys(model);
    model.setExpandedGroups({keys.begin(), keys.end()});
}

/// The recommendations page of `model` up to its first full paint.
std::unique_ptr<app::RecommendationsView> shownRecommendations(app::AppModel& model) {
    auto page = std::make_unique<app::RecommendationsView>(model);
    page->resize(1000, 800);
    page->show();
    settleAndPaint(*page);
    return page;
}

/// The longest of the painted refreshes of `page` as a three-letter search is typed and cleared.
Clock::duration worstKeystroke(app::AppModel& model, QWidget& page) {
    Clock::duration worst{};
    for (const char* query : {"p", "pr", "pro", ""}) {
        worst = std::max(worst, timed([&] {
                             model.setSearchQuery(QString::fromLatin1(query));
                             settleAndPaint(page);
                         }));
    }
    return worst;
}

/// `finding` with 2,000 evidence lines, doubts and detail rows.
Finding withManyLines(Finding finding) {
    finding.evidence.clear();
    finding.uncertainty.clear();
    finding.details.clear();
    for (int n = 0; n < 2000; ++n) {
        const std::string number = std::to_string(n);
        finding.evidence.push_back(LocalizedText{"evidence.node.packageJson", {"/srv/project-" + number}});
        finding.uncertainty.push_back(LocalizedText{"Cannot tell whether tool " + number + " uses it.", {}});
        finding.details.push_back(DetailRow{LocalizedText{"detail.version", {}}, "version " + number});
    }
    return finding;
}

/// The longest of 50 painted steps that scroll `page` from the top to the bottom.
Clock::duration worstScrollStep(app::RecommendationsView& page) {
    QScrollBar& bar = *page.scrollArea().verticalScrollBar();
    Clock::duration worst{};
    for (int step = 1; step <= 50; ++step) {
        worst = std::max(worst, timed([&] {
                             bar.setValue(bar.maximum() * step / 50);
                             settleAndPaint(page);
                         }));
    }
    return worst;
}

/// Times the inspector of `finding` up to its first full paint, its technical details open.
std::chrono::steady_clock::duration timedInspector(app::AppModel& model, const Finding& finding,
                                                   const app::BrowserEnvironment& environment) {
    return timed([&] {
        app::FindingDetailView view(model, finding, environment);
        view.technicalDetails().show();
        view.resize(380, 900);
        view.show();
        settleAndPaint(view);
    });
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

    // A second stored session, whose every finding carries a letter with 100,000 marks in its title,
    // technical name and owner, and a third with marks of another block.
    const bench::BenchHome markedPlace = bench::makeBenchHome("browser-bench-marks");
    saveMarkedSession(markedPlace, kAcute, rules, now);
    app::AppModel markedModel(bench::benchEnvironment(markedPlace));
    const bench::BenchHome harpoonPlace = bench::makeBenchHome("browser-bench-harpoons");
    saveMarkedSession(harpoonPlace, kHarpoon, rules, now);
    app::AppModel harpoonModel(bench::benchEnvironment(harpoonPlace));
    // The first visit of that page, with a first search (which folds the texts for search once per
    // session); the runs time the page shown again.
    expandAll(harpoonModel);
    static_cast<void>(worstKeystroke(harpoonModel, *shownRecommendations(harpoonModel)));
    harpoonModel.setExpandedGroups({});

    // A fourth stored session: the first one's, with its first recommended finding holding eight texts of
    // 1,000,000 characters. The keys of its blocks come from a model of its own, so that no list of the
    // models timed below is made before the page that is timed makes it.
    const bench::BenchHome megaPlace = bench::makeBenchHome("browser-bench-mega");
    std::string megaID;
    std::vector<std::string> megaKeys;
    {
        ScanSession session = bench::syntheticSession(findingCount, {megaPlace.documents()}, rules, now);
        megaID = model.recommendations().front().id;
        for (Finding& finding : session.findings) {
            if (finding.id == megaID) {
                finding = withEightMegaTexts(finding);
            }
        }
        JSONFileStore<ScanSession>(megaPlace.data + "/last-scan.json").save(session);
        const app::AppModel keysModel(bench::benchEnvironment(megaPlace));
        megaKeys = app::RecommendationsView::allBlockKeys(keysModel);
    }
    const std::vector<std::string> plainKeys = app::RecommendationsView::allBlockKeys(model);

    // Two stored sessions whose technical names and owners carry marks out of canonical order.
    std::string alternating;
    for (std::size_t n = 0; n < 100'000; ++n) {
        alternating += utf8Of(n % 2 == 0 ? 0x0301 : 0x0316);
    }
    const bench::BenchHome alternatingPlace = bench::makeBenchHome("browser-bench-alternating");
    saveSessionWithMarks(alternatingPlace, alternating, rules, now);
    // The grapheme joiner U+034F is left out: it is no mark to composition and would cut the run.
    const std::vector<std::string> unordered =
        marksOf({{0x0300, 0x034E}, {0x0350, 0x036F}, {0x1DC0, 0x1DFF}});
    const bench::BenchHome unorderedPlace = bench::makeBenchHome("browser-bench-unordered");
    saveSessionWithMarks(unorderedPlace, markedAtRandom("", unordered, 100'000), rules, now);

    NoConfirmer confirmer;
    NoFileViewer fileViewer;
    const Finding outsizedFinding = outsized(model.visibleFindings().front());
    const Finding markedFinding = withMarks(model.visibleFindings().front());
    const Finding harpoonFinding = withMarks(model.visibleFindings().front(), kHarpoon, 1'000'000);
    const Finding manyLinesFinding = withManyLines(model.visibleFindings().front());
    const Finding blocksFinding =
        withLetter(model.visibleFindings().front(), markedAtRandom("x", marksOf13Blocks(), 1'000'000));
    const Finding randomFinding =
        withLetter(model.visibleFindings().front(),
                   markedAtRandom("x", marksOf({{0x0301, 0x0301}, {0xFE0F, 0xFE0F}}), 1'000'000));
    // The first keystroke over a session whose texts are not folded yet, and the worst of the following.
    const auto timeSearch = [&](const bench::BenchHome& place, Figures& first, Figures& worst) {
        app::AppModel searchedModel(bench::benchEnvironment(place));
        expandAll(searchedModel);
        const std::unique_ptr<app::RecommendationsView> page = shownRecommendations(searchedModel);
        first.add(timed([&] {
            searchedModel.setSearchQuery(QStringLiteral("x"));
            settleAndPaint(*page);
        }));
        worst.add(worstKeystroke(searchedModel, *page));
    };
    Figures largeFiles, recommendations, scroll, keystroke, inspector, markedInspector, linesInspector,
        technicalDetails, markedRows, markedScroll, harpoonInspector, harpoonRows, harpoonKeystroke,
        blocksInspector, randomInspector, alternatingFirst, alternatingKeystroke, unorderedFirst,
        unorderedKeystroke, plainFirstVisit, plainInspector, megaFirstVisit, megaInspector;
    for (std::size_t run = 0; run < runs; ++run) {
        largeFiles.add(timed([&] {
            app::FindingListView page(model, QStringLiteral("empty.largeFiles"));
            page.resize(1000, 800);
            page.show();
            settleAndPaint(page);
        }));

        expandAll(model);
        std::unique_ptr<app::RecommendationsView> page;
        recommendations.add(timed([&] { page = shownRecommendations(model); }));

        scroll.add(worstScrollStep(*page));

        page->scrollArea().verticalScrollBar()->setValue(0);
        keystroke.add(worstKeystroke(model, *page));
        page.reset();
        model.setExpandedGroups({});

        inspector.add(timedInspector(model, outsizedFinding, {confirmer, fileViewer}));
        markedInspector.add(timedInspector(model, markedFinding, {confirmer, fileViewer}));
        linesInspector.add(timedInspector(model, manyLinesFinding, {confirmer, fileViewer}));
        {
            app::FindingDetailView view(model, markedFinding, {confirmer, fileViewer});
            view.resize(380, 900);
            view.show();
            settleAndPaint(view);
            auto* disclosure = view.findChild<QToolButton*>(QStringLiteral("technicalDisclosure"));
            technicalDetails.add(timed([&] {
                disclosure->click();
                settleAndPaint(view);
            }));
        }

        expandAll(markedModel);
        std::unique_ptr<app::RecommendationsView> markedPage;
        markedRows.add(timed([&] { markedPage = shownRecommendations(markedModel); }));
        markedScroll.add(worstScrollStep(*markedPage));
        markedPage.reset();
        markedModel.setExpandedGroups({});

        harpoonInspector.add(timedInspector(model, harpoonFinding, {confirmer, fileViewer}));
        expandAll(harpoonModel);
        std::unique_ptr<app::RecommendationsView> harpoonPage;
        harpoonRows.add(timed([&] { harpoonPage = shownRecommendations(harpoonModel); }));
        harpoonKeystroke.add(worstKeystroke(harpoonModel, *harpoonPage));
        harpoonPage.reset();
        harpoonModel.setExpandedGroups({});

        for (const auto* session : {&place, &megaPlace}) {
            const bool mega = session == &megaPlace;
            const std::vector<std::string>& keys = mega ? megaKeys : plainKeys;
            {
                app::AppModel fresh(bench::benchEnvironment(*session));
                fresh.setExpandedGroups({keys.begin(), keys.end()});
                std::unique_ptr<app::RecommendationsView> page;
                (mega ? megaFirstVisit : plainFirstVisit).add(timed([&] {
                    page = shownRecommendations(fresh);
                }));
            }
            app::AppModel fresh(bench::benchEnvironment(*session));
            (mega ? megaInspector : plainInspector).add(timed([&] {
                const auto finding = fresh.finding(megaID);
                app::FindingDetailView view(fresh, *finding, {confirmer, fileViewer});
                view.resize(380, 900);
                view.show();
                settleAndPaint(view);
            }));
        }

        blocksInspector.add(timedInspector(model, blocksFinding, {confirmer, fileViewer}));
        randomInspector.add(timedInspector(model, randomFinding, {confirmer, fileViewer}));
        timeSearch(alternatingPlace, alternatingFirst, alternatingKeystroke);
        timeSearch(unorderedPlace, unorderedFirst, unorderedKeystroke);
    }
    largeFiles.print("populate large files", 54, 100);
    recommendations.print("populate recommendations (all open)", 54, 100);
    scroll.print("worst scroll step (50 steps)", 54, 16);
    keystroke.print("worst keystroke (3 letters, clear)", 54, 16);
    inspector.print("inspector of five 1 MB texts", 54, 100);
    markedInspector.print("inspector of a letter with 100,000 combining marks", 54, 100);
    linesInspector.print("inspector of 2,000 lines of each kind", 54, 100);
    technicalDetails.print("technical details opened, a value with 100,000 marks", 54, 100);
    char rowsName[80];
    std::snprintf(rowsName, sizeof rowsName, "populate %zu rows with 100,000 marks (all open)",
                  kMarkedFindings);
    markedRows.print(rowsName, 54, 100);
    markedScroll.print("worst scroll step over those rows", 54, 16);
    harpoonInspector.print("inspector of a letter with 1,000,000 U+20D0", 54, 100);
    std::snprintf(rowsName, sizeof rowsName, "%zu rows of 100,000 U+20D0, page shown again", kMarkedFindings);
    harpoonRows.print(rowsName, 54, 100);
    harpoonKeystroke.print("worst keystroke over those rows", 54, 16);
    plainFirstVisit.print("first visit of the first session (all open)", 54, 100);
    plainInspector.print("first inspector open in it", 54, 100);
    megaFirstVisit.print("first visit, a finding of 8 texts of 1,000,000 chars", 54, 100);
    megaInspector.print("first inspector open of that finding", 54, 100);
    blocksInspector.print("inspector, 1,000,000 marks of 13 blocks", 54, 100);
    randomInspector.print("inspector, 1,000,000 U+0301, U+FE0F at random", 54, 100);
    std::snprintf(rowsName, sizeof rowsName, "first keystroke, %zu rows of U+0301 U+0316 x 50,000",
                  kMarkedFindings);
    alternatingFirst.print(rowsName, 54, 100);
    alternatingKeystroke.print("worst keystroke after it", 54, 16);
    std::snprintf(rowsName, sizeof rowsName, "first keystroke, %zu rows of marks out of order",
                  kMarkedFindings);
    unorderedFirst.print(rowsName, 54, 100);
    unorderedKeystroke.print("worst keystroke after it", 54, 16);
    std::filesystem::remove_all(place.root);
    std::filesystem::remove_all(markedPlace.root);
    std::filesystem::remove_all(harpoonPlace.root);
    std::filesystem::remove_all(megaPlace.root);
    std::filesystem::remove_all(alternatingPlace.root);
    std::filesystem::remove_all(unorderedPlace.root);
    return 0;
}
