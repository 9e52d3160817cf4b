// Screenshots of the browser (build/screenshots/browser/): each page, the recommendations narrowed by a
// search, the inspector of a finding in use, of one whose unlock is offered, of one with long names and
// of one whose evidence names a long path, of one whose texts are a megabyte each, of one whose letters
// carry stacks of combining marks (and its row), of one with 2,000 lines of each kind, of one whose name
// Tab reached, the category sheet, and the lists and inspectors of names with bidirectional controls;
// English and Turkish, the recommendations, inspectors and sheet also dark.

#include <QApplication>
#include <QDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ApplicationViews.hpp"
#include "app/browser/AppsProjectsView.hpp"
#include "app/browser/CategorySheet.hpp"
#include "app/browser/FindingDetailView.hpp"
#include "app/browser/FindingListView.hpp"
#include "app/browser/RecommendationsView.hpp"
#include "app/model/AppModel.hpp"
#include "app/shell/MainWindow.hpp"
#include "app/shell/SheetPresenter.hpp"
#include "tests/app/browser/support/BrowserFixture.hpp"
#include "tests/app/support/OutsizedText.hpp"

namespace tovra::test {
namespace {

// Renders the browser's pages, inspectors and category sheet into image files, under the area name
// held here, from a fixed set of sample findings. Nearly every test uses the same steps: apply a
// look, build settings and a model for that look's language, construct one view on that model, and
// pass it to the shooting helper. The fixture's look is shared state, so each test resets it with
// an empty look at its end. Most views only hold references to the model and a finding, so every
// view is declared after the model and destroyed before it.
const QString kArea = QStringLiteral("browser");

// Starts from the fixture's sample finding and overwrites the fields a screenshot shows. The owner
// path is only set when an owner is given, so ownerless findings keep the sample's value. The
// reclaimable estimate equals the size passed in, and the modification time is fixed so every shot
// shows the same age.
Finding make(const std::string& id, FindingCategory category, std::int64_t bytes, const std::string& title,
             const std::string& technicalName, std::optional<std::string> owner = {}) {
    Finding finding = sampleFinding(id, category, bytes);
    finding.title = LocalizedText{title, {}};
    finding.technicalName = technicalName;
    finding.owner = owner;
    if (owner) {
        finding.ownerPath = "/home/user/code/" + *owner;
    }
    finding.size.estimatedReclaimableBytes = bytes;
    // The parse result is dereferenced directly, so this literal must stay a valid ISO 8601 time.
    finding.lastModified = *parseIso8601("2026-09-02T10:00:00Z");
    finding.consequence =
        LocalizedText{"The folder goes to the Trash; the next install or build makes it again.", {}};
    finding.reuse = LocalizedText{"Run the package manager's install again.", {}};
    finding.evidence = {LocalizedText{"evidence.node.lockfile", {}}};
    finding.details = {DetailRow{LocalizedText{"detail.version", {}}, "20.11.1"}};
    return finding;
}

// Tests look findings up by these ids, such as n1, n2, dd, pip, unity, slack, img, long-video,
// deep and iso, so renaming one here breaks the tests that fetch it.
std::vector<Finding> sessionFindings() {
    std::vector<Finding> findings{
        make("n1", FindingCategory::nodeModules, 1'840'000'000, "node_modules · web-shop", "node_modules",
             "web-shop"),
        make("n2", FindingCategory::nodeModules, 960'000'000, "node_modules · admin-panel", "node_modules",
             "admin-panel"),
        make("n3", FindingCategory::nodeModules, 420'000'000, "node_modules · docs-site", "node_modules",
             "docs-site"),
        make("n4", FindingCategory::nodeModules, 120'000'000, "node_modules · cli-tools", "node_modules",
             "cli-tools"),
        make("dd", FindingCategory::xcodeDerivedData, 12'800'000'000, "DerivedData · Weather",
             "Weather-bqzmnlvxkzqgh", "Weather"),
        make("pip", FindingCategory::packageCache, 740'000'000, "pip cache", "pip"),
        make("yarn", FindingCategory::packageCache, 2'100'000'000, "Yarn cache", "yarn"),
    };
    // A cache folder inside n1's node_modules, marked as contained in n1 so the model can treat it
    // as nested rather than as a separate top-level finding.
    Finding inner = make("n1-cache", FindingCategory::nodeModules, 300'000'000,
                         "node_modules/.cache · web-shop", ".cache", "web-shop");
    inner.containedIn = "n1";
    findings.push_back(inner);

    // In use by Unity: the protection reason is a text key with the tool name as its argument. The
    // "inspector-in-use" shot shows this finding.
    Finding busy =
        make("unity", FindingCategory::unityLibrary, 5'300'000'000, "Library · Racer", "Library", "Racer");
    busy.protection = ProtectionState::inUse;
    busy.protectionReason = LocalizedText{"usage.inUse", {"Unity"}};
    busy.uncertainty = {LocalizedText{"uncertainty.unity.buildsMayBeOnlyCopy", {}}};
    findings.push_back(busy);

    // A Docker image addressed by its technical name rather than by a path; the fourth target
    // field carries that name. The name is one long run with no breaks, and later findings reuse
    // it as a detail value.
    Finding image = make("img", FindingCategory::dockerImage, 1'200'000'000, "Docker image · node:20",
                         "sha256:4f2c1a9e0b7d3c6a5e8f1b2d4c6e8a0b2d4f6a8c0e2b4d6f8a0c2e4b6d8f0a2c");
    image.operation = OperationKind::dockerImageRemove;
    image.dataClass = DataClass::redownloadRequired;
    image.targets = {Target{TargetKind::dockerImage, std::nullopt, std::nullopt, image.technicalName}};
    image.reuse = LocalizedText{"reuse.docker.image.pull", {}};
    findings.push_back(image);

    // Analyze-only user data that still allows a manual move to the Trash; the
    // "inspector-unlock-offered" shot uses it. Its reclaimable estimate is reset, so the size
    // saving is unknown.
    Finding slack = make("slack", FindingCategory::appData, 3'400'000'000, "Slack data", "Slack");
    slack.operation = OperationKind::analyzeOnly;
    slack.dataClass = DataClass::userData;
    slack.manualTrashAllowed = true;
    slack.size.estimatedReclaimableBytes.reset();
    slack.consequence = LocalizedText{"Messages and settings kept on this computer are lost.", {}};
    slack.uncertainty = {LocalizedText{"uncertainty.personalFile", {}}};
    findings.push_back(slack);

    Finding video = make("video", FindingCategory::largeFile, 8'600'000'000, "screen-recording-final (2).mov",
                         "screen-recording-final (2).mov");
    video.dataClass = DataClass::userData;
    video.targets = {Target{TargetKind::path, "/home/user/Videos/screen-recording-final (2).mov",
                            std::nullopt, std::nullopt}};
    findings.push_back(video);
    // One name with no spaces serves as the title, the technical name and the last segment of the
    // target path. The detail value reuses the image's long name, so the inspector has to fit two
    // long unbroken strings.
    const std::string longName = "very_long_recording_file_name_of_the_quarterly_review_final_v2.mov";
    Finding longVideo = make("long-video", FindingCategory::largeFile, 6'100'000'000, longName, longName);
    longVideo.dataClass = DataClass::userData;
    longVideo.targets = {
        Target{TargetKind::path, "/home/user/Videos/archive/2026/" + longName, std::nullopt, std::nullopt}};
    longVideo.details = {DetailRow{LocalizedText{"detail.version", {}}, image.technicalName}};
    findings.push_back(longVideo);
    // A project deep in the home: its evidence names a long path that has to wrap inside its words.
    const std::string deepProject =
        "/home/user/code/clients/northwind-trading-company/"
        "customerportalfrontendmonorepowithoutanybreaks2026/packages/web-storefront-app";
    // The owner path is replaced with the deep project path, and the package.json evidence takes
    // that path as its argument. The lockfile evidence stays without one.
    Finding deep = make("deep", FindingCategory::nodeModules, 2'600'000'000,
                        "node_modules · web-storefront-app-with-a-very-long-package-name", "node_modules",
                        "web-storefront-app");
    deep.ownerPath = deepProject;
    deep.targets = {Target{TargetKind::path, deepProject + "/node_modules", std::nullopt, std::nullopt}};
    deep.evidence = {LocalizedText{"evidence.node.packageJson", {deepProject}},
                     LocalizedText{"evidence.node.lockfile", {}}};
    deep.details = {DetailRow{LocalizedText{"detail.version", {}}, image.technicalName}};
    findings.push_back(deep);
    Finding iso = make("iso", FindingCategory::largeFile, 4'700'000'000, "debian-12.8.0-amd64-DVD-1.iso",
                       "debian-12.8.0-amd64-DVD-1.iso");
    iso.dataClass = DataClass::userData;
    // Without a modification time, so the large-files list shows a row that has no date.
    iso.lastModified.reset();
    findings.push_back(iso);
    // Its title holds markup tags, a line break and a run of 300 letters. This is how the list
    // shows text that could otherwise be read as rich text or run past its row.
    Finding hostile = make("weird", FindingCategory::largeFile, 2'000'000'000,
                           "<b>not bold</b>\nsecond line " + std::string(300, 'x') + ".bin", "weird.bin");
    hostile.dataClass = DataClass::userData;
    findings.push_back(hostile);
    return findings;
}

// Adds to the browser fixture a model builder, a shooting helper and a per-finding inspector loop.
// The tests below rely on these helpers alone.
class ScreenshotsOfTheBrowser : public BrowserFixture {
protected:
    // Applies the look first, then builds the session model in that look's language. The tests
    // that build their own models follow the same order.
    std::unique_ptr<app::AppModel> modelFor(const Look& look) {
        applyLook(look);
        AppSettings settings = configuredSettings();
        settings.language = look.language;
        auto model = makeModel(sessionFindings(), settings);
        return model;
    }

    // A failed ASSERT here only returns from this helper: that shot is skipped and the test goes
    // on to the next one. A failed save is an EXPECT that carries the shot's name, so the
    // remaining shots still run.
    void shoot(QWidget& widget, const QString& name, const Look& look, QSize size) {
        widget.resize(size);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        settle();
        settle();
        EXPECT_TRUE(saveScreenshot(widget, kArea, name, look)) << name.toStdString();
    }

    /// The inspector of `finding`, the one finding of the session, in every look.
    void shootInspector(const Finding& finding, const QString& name, QSize size) {
        // Each look gets a fresh model that holds only this finding. The inspector is created and
        // destroyed inside the iteration, so it never outlives its model.
        for (const Look& look : allLooks()) {
            applyLook(look);
            AppSettings settings = configuredSettings();
            settings.language = look.language;
            const auto model = makeModel(std::vector{finding}, settings);
            app::FindingDetailView inspector(*model, *model->finding(finding.id), browserEnvironment());
            shoot(inspector, name, look, size);
        }
        // Resets the look so later tests start from the default one.
        applyLook({});
    }

    // Only English and Turkish in the light scheme. These are used for pages that are not also
    // shot in the dark scheme.
    static std::vector<Look> looks() {
        return {{AppLanguage::en, app::ColorScheme::light}, {AppLanguage::tr, app::ColorScheme::light}};
    }
};

TEST_F(ScreenshotsOfTheBrowser, Pages) {
    for (const Look& look : allLooks()) {
        const auto model = modelFor(look);
        // Opens the node_modules and protected Unity groups. The selection spans two categories,
        // and focus rests on n2, so the shot shows expanded, selected and focused rows together.
        model->setExpandedGroups({"regenerable-nodeModules", "protected-unityLibrary"});
        model->setSelection({*model->finding("n1"), *model->finding("n2"), *model->finding("dd")}, true);
        model->setFocusedFindingID("n2");
        app::RecommendationsView page(*model);
        shoot(page, QStringLiteral("recommendations"), look, {900, 860});
        // A search that leaves a short list: the group headers keep their height.
        model->setSearchQuery(QStringLiteral("web"));
        shoot(page, QStringLiteral("recommendations-search"), look, {900, 860});
    }
    for (const Look& look : looks()) {
        const auto model = modelFor(look);
        // The string is the text key shown when the list is empty. The selection is set after the
        // page is built, so the shot also checks that the page follows later changes.
        app::FindingListView page(*model, QStringLiteral("empty.largeFiles"));
        model->setSelection({*model->finding("iso")}, true);
        shoot(page, QStringLiteral("large-files"), look, {860, 560});
    }
    for (const Look& look : looks()) {
        const auto model = modelFor(look);
        model->setExpandedGroups({"apps-nodeModules", "apps-dockerImage"});
        app::AppsProjectsView page(*model);
        shoot(page, QStringLiteral("apps-projects"), look, {860, 760});
    }
    applyLook({});
}

// While a store of the user's is not looked through, every finding is refused with one reason, which
// each page tells above its content.
TEST_F(ScreenshotsOfTheBrowser, PagesWhileAStoreIsNotLookedThrough) {
    // Every finding is made analyze-only and given the same policy-denied doubt, which names one
    // path under the test home. The page then has a single shared reason to show.
    for (const Look& look : allLooks()) {
        applyLook(look);
        AppSettings settings = configuredSettings();
        settings.language = look.language;
        std::vector<Finding> findings = sessionFindings();
        for (Finding& finding : findings) {
            finding.operation = OperationKind::analyzeOnly;
            finding.uncertainty.push_back(LocalizedText{"policy.denied.storeNotLookedThrough.foldersAndLinks",
                                                        {env.home + "/snap/thunderbird"}});
        }
        const auto model = makeModel(findings, settings);
        app::RecommendationsView page(*model);
        shoot(page, QStringLiteral("recommendations-store-not-looked-through"), look, {900, 640});
    }
    applyLook({});
}

TEST_F(ScreenshotsOfTheBrowser, BeforeTheFirstScan) {
    for (const Look& look : looks()) {
        applyLook(look);
        AppSettings settings = configuredSettings();
        settings.language = look.language;
        // With no session at all, the list shows its state before any scan, not an empty result.
        const auto model = makeModel(std::nullopt, settings);
        app::FindingListView page(*model, QStringLiteral("empty.largeFiles"));
        shoot(page, QStringLiteral("large-files-no-scan"), look, {760, 480});
    }
    applyLook({});
}

TEST_F(ScreenshotsOfTheBrowser, InspectorAndCategorySheet) {
    for (const Look& look : allLooks()) {
        // Each inspector lives in its own block, so it is destroyed before the next is built on
        // the same model.
        const auto model = modelFor(look);
        {
            app::FindingDetailView inUse(*model, *model->finding("unity"), browserEnvironment());
            shoot(inUse, QStringLiteral("inspector-in-use"), look, {380, 900});
        }
        {
            app::FindingDetailView unlock(*model, *model->finding("slack"), browserEnvironment());
            shoot(unlock, QStringLiteral("inspector-unlock-offered"), look, {380, 900});
        }
        {
            app::FindingDetailView longNames(*model, *model->finding("long-video"), browserEnvironment());
            // Opens the technical-details section, which would otherwise stay hidden and leave the
            // long values out of the shot.
            longNames.technicalDetails().show();
            shoot(longNames, QStringLiteral("inspector-long-names"), look, {380, 900});
        }
        {
            app::FindingDetailView digest(*model, *model->finding("img"), browserEnvironment());
            shoot(digest, QStringLiteral("inspector-digest"), look, {380, 900});
        }
        {
            app::FindingDetailView evidence(*model, *model->finding("deep"), browserEnvironment());
            evidence.technicalDetails().show();
            shoot(evidence, QStringLiteral("inspector-long-evidence"), look, {340, 1100});
        }
        // The selection holds n2 and the pip cache, while the sheet shows node_modules. The sheet
        // is built with a no-op callback and drawn at its start size.
        model->setSelection({*model->finding("n2"), *model->finding("pip")}, true);
        app::CategorySheet sheet(
            *model, FindingCategory::nodeModules, [] {}, browserEnvironment());
        shoot(sheet, QStringLiteral("category-sheet"), look, app::CategorySheet::kStartSize);
    }
    applyLook({});
}

// A finding whose texts are each a megabyte of one word, as a stored session can hold, shows them cut.
TEST_F(ScreenshotsOfTheBrowser, InspectorOfOutsizedTexts) {
    // Each value is its prefix followed by 1,000,000 letters. The title, technical name, target
    // path, doubt, detail value and evidence argument all use it, so every text field is outsized
    // at once.
    const auto megabyte = [](const std::string& start) { return start + std::string(1'000'000, 'x'); };
    Finding outsized = make("outsized", FindingCategory::largeFile, 3'000'000'000, megabyte("recording-"),
                            megabyte("sha256:"));
    outsized.dataClass = DataClass::userData;
    outsized.targets = {Target::forPath("/home/user/Videos/" + megabyte("take-"), std::nullopt)};
    outsized.uncertainty = {LocalizedText{megabyte("uncertain-"), {}}};
    outsized.details = {DetailRow{LocalizedText{"detail.version", {}}, megabyte("build-")}};
    outsized.evidence = {
        LocalizedText{"evidence.node.packageJson", {"/home/user/code/" + megabyte("shop-")}}};
    for (const Look& look : allLooks()) {
        applyLook(look);
        AppSettings settings = configuredSettings();
        settings.language = look.language;
        const auto model = makeModel(std::vector{outsized}, settings);
        app::FindingDetailView inspector(*model, *model->finding("outsized"), browserEnvironment());
        inspector.technicalDetails().show();
        shoot(inspector, QStringLiteral("inspector-outsized-texts"), look, {380, 900});
        // Its end: the cut detail value.
        QScrollBar& bar =
            *inspector.findChild<QScrollArea*>(QStringLiteral("detailScroll"))->verticalScrollBar();
        bar.setValue(bar.maximum());
        shoot(inspector, QStringLiteral("inspector-outsized-texts-end"), look, {380, 900});
    }
    applyLook({});
}

// A technical name, rule and source holding line breaks, tabs, separators, DEL and C1 controls, and a
// technical name of 2,000 lines: each is one line, every such character shown as U+FFFD.
TEST_F(ScreenshotsOfTheBrowser, InspectorOfControlCharacters) {
    // 2,000 numbered lines, each ending in U+2028, the Unicode line separator. The result is a
    // single technical name.
    std::string lines;
    for (int n = 0; n < 2000; ++n) {
        lines += "line " + std::to_string(n) + "\u2028";
    }
    // Mixes a tab, a newline, U+2028, DEL and U+0085. The literal is split after the DEL escape,
    // because a hex escape followed directly by "fourth" would swallow the "f" as a further hex
    // digit.
    Finding controls = make("controls", FindingCategory::appCache, 120'000'000, "Cache of a tool",
                            "build\tcache\nsecond line\u2028third\x7F"
                            "fourth\u0085end");
    // The rule and adapter ids also carry a newline and a tab, so the technical section shows them
    // too.
    controls.ruleID = "apps.cache\nforged";
    controls.adapterID = "apps\tforged";
    Finding manyLines =
        make("lines-name", FindingCategory::appCache, 90'000'000, "Cache of another tool", lines);
    for (const Look& look : allLooks()) {
        applyLook(look);
        AppSettings settings = configuredSettings();
        settings.language = look.language;
        const auto model = makeModel(std::vector{controls, manyLines}, settings);
        app::FindingDetailView inspector(*model, *model->finding("controls"), browserEnvironment());
        inspector.technicalDetails().show();
        shoot(inspector, QStringLiteral("inspector-control-characters"), look, {380, 900});
        app::FindingDetailView many(*model, *model->finding("lines-name"), browserEnvironment());
        shoot(many, QStringLiteral("inspector-name-of-2000-lines"), look, {380, 900});
    }
    applyLook({});
}

// Letters with stacks of combining marks, as a file name can hold them: each keeps 30 marks, and none
// draws outside its label or its row.
TEST_F(ScreenshotsOfTheBrowser, InspectorAndRowOfCombiningMarks) {
    // The UTF-8 bytes of the two combining marks. stackedMarks piles them onto the given letters,
    // and every visible field of the finding is built from such stacks.
    const char* above = "\xCC\x81";  // combining acute accent
    const char* below = "\xCC\xA3";  // combining dot below
    const std::string title = stackedMarks("Z", above) + " " + stackedMarks("recording-q", below);
    Finding finding =
        make("marks", FindingCategory::largeFile, 3'000'000'000, title, stackedMarks("x", below));
    finding.dataClass = DataClass::userData;
    finding.targets = {Target::forPath("/home/user/Videos/" + stackedMarks("a", above), std::nullopt)};
    finding.uncertainty = {LocalizedText{stackedMarks("Z", above) + " cannot tell who uses it.", {}}};
    finding.details = {DetailRow{LocalizedText{"detail.version", {}}, stackedMarks("v", above)}};
    finding.evidence = {LocalizedText{stackedMarks("E", below), {}}};
    // Plain neighbours on either side, so the row with marks sits between two ordinary rows in the
    // large-files list.
    Finding before =
        make("before", FindingCategory::largeFile, 3'100'000'000, "holiday-video.mp4", "holiday-video.mp4");
    Finding after =
        make("after", FindingCategory::largeFile, 2'900'000'000, "backup-2025.tar", "backup-2025.tar");
    for (Finding* plain : {&before, &after}) {
        plain->dataClass = DataClass::userData;
    }
    for (const Look& look : allLooks()) {
        applyLook(look);
        AppSettings settings = configuredSettings();
        settings.language = look.language;
        const auto model = makeModel(std::vector{before, finding, after}, settings);
        {
            app::FindingDetailView inspector(*model, *model->finding("marks"), browserEnvironment());
            inspector.technicalDetails().show();
            shoot(inspector, QStringLiteral("inspector-combining-marks"), look, {380, 900});
        }
        app::FindingListView page(*model, QStringLiteral("empty.largeFiles"));
        shoot(page, QStringLiteral("large-files-combining-marks"), look, {760, 420});
    }
    applyLook({});
}

// A stored finding with 2,000 evidence lines, doubts and detail rows shows the first of each and how
// many more there are.
TEST_F(ScreenshotsOfTheBrowser, InspectorOfManyLines) {
    Finding finding = make("lines", FindingCategory::nodeModules, 1'840'000'000, "node_modules · web-shop",
                           "node_modules", "web-shop");
    // The evidence from make is cleared, so there are exactly 2,000 evidence lines. The doubts and
    // details are appended to make's own instead, so the details hold 2,001 rows.
    finding.evidence.clear();
    for (int n = 0; n < 2000; ++n) {
        const std::string number = std::to_string(n + 1);
        finding.evidence.push_back(
            LocalizedText{"evidence.node.packageJson", {"/home/user/code/web-shop/packages/p" + number}});
        finding.uncertainty.push_back(LocalizedText{"Tool " + number + " may still read this folder.", {}});
        finding.details.push_back(DetailRow{LocalizedText{"detail.version", {}}, "20.11." + number});
    }
    for (const Look& look : allLooks()) {
        applyLook(look);
        AppSettings settings = configuredSettings();
        settings.language = look.language;
        const auto model = makeModel(std::vector{finding}, settings);
        app::FindingDetailView inspector(*model, *model->finding("lines"), browserEnvironment());
        inspector.technicalDetails().show();
        shoot(inspector, QStringLiteral("inspector-many-lines"), look, {380, 900});
        // Where each kind ends: the line that says how many more there are.
        QScrollBar& bar =
            *inspector.findChild<QScrollArea*>(QStringLiteral("detailScroll"))->verticalScrollBar();
        // For each "more" line, the content position comes from mapping the line into the scroll
        // area's content. Subtracting 700 puts it about 700 px below the top of the 900 px view.
        // For example, a line at 5,000 scrolls to 4,300, and the scroll bar clamps any value
        // outside its range.
        for (const char* name : {"moreReasons", "moreUncertainty", "moreDetails"}) {
            const auto* more = inspector.findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(more, nullptr) << name;
            const QWidget* content =
                inspector.findChild<QScrollArea*>(QStringLiteral("detailScroll"))->widget();
            bar.setValue(more->mapTo(content, QPoint(0, 0)).y() - 700);
            shoot(inspector, QStringLiteral("inspector-many-lines-") + QString::fromLatin1(name), look,
                  {380, 900});
        }
    }
    applyLook({});
}

// A selectable name that Tab reached shows its focus.
TEST_F(ScreenshotsOfTheBrowser, InspectorWithAFocusedName) {
    for (const Look& look : allLooks()) {
        const auto model = modelFor(look);
        app::FindingDetailView inspector(*model, *model->finding("n1"), browserEnvironment());
        // Sized and shown by hand instead of through the helper, because the window also has to be
        // activated before keyboard focus can move.
        inspector.resize(380, 420);
        inspector.show();
        inspector.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&inspector));
        auto* name = inspector.findChild<QWidget*>(QStringLiteral("detailTechnicalName"));
        // Presses Tab at most ten times until the technical name holds focus. When nothing has
        // focus yet, the key goes to the inspector. If the name is not reached in ten presses, the
        // ASSERT below ends the test.
        for (int step = 0; step < 10 && QApplication::focusWidget() != name; ++step) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &inspector,
                            Qt::Key_Tab);
        }
        ASSERT_EQ(QApplication::focusWidget(), name);
        settle();
        EXPECT_TRUE(saveScreenshot(inspector, kArea, QStringLiteral("inspector-focused-name"), look));
    }
    applyLook({});
}

TEST_F(ScreenshotsOfTheBrowser, InspectorOfALinkedHome) {
    // The home is reached through a link and the finding is named by its real path, as a scan of
    // such a home names it.
    const std::string real = env.linkHome();
    Finding finding = make("linked", FindingCategory::nodeModules, 1'840'000'000, "node_modules · web-shop",
                           "node_modules", "web-shop");
    finding.targets = {Target::forPath(real + "/code/web-shop/node_modules", std::nullopt)};
    // Inserted at the front, so the package.json line comes before the lockfile line that make
    // added.
    finding.evidence.insert(finding.evidence.begin(),
                            LocalizedText{"evidence.node.packageJson", {real + "/code/web-shop"}});
    shootInspector(finding, QStringLiteral("inspector-linked-home"), {380, 700});
}

TEST_F(ScreenshotsOfTheBrowser, InspectorOfAMountedHome) {
    // The home is kept at "/data/home/u" and mounted on $HOME; a scan of "/data" names a large file in
    // the home by that path, which the safety policy keeps out of reach.
    const std::string kept = "/data/home/u";
    // Reports the home as also showing at the kept path, and every other path as showing only
    // itself. The kept path is captured by value, so the hook stays valid after this test body
    // returns.
    env.pathsShowing = [this, kept](const std::string& path) {
        return path == env.home ? std::vector<std::string>{path, kept} : std::vector{path};
    };
    Finding finding = sampleFinding("mounted", FindingCategory::largeFile, 2'400'000'000);
    finding.title = LocalizedText{"rule.files.large.title", {}};
    finding.technicalName = "keyring-backup.tar";
    finding.targets = {Target::forPath(kept + "/.gnupg/keyring-backup.tar", std::nullopt)};
    finding.dataClass = DataClass::userData;
    finding.operation = OperationKind::analyzeOnly;
    finding.consequence = LocalizedText{"rule.files.large.consequence", {}};
    finding.reuse = LocalizedText{"rule.files.large.reuse", {}};
    finding.evidence = {};
    finding.lastModified = *parseIso8601("2026-03-02T10:00:00Z");
    // Names the .gnupg folder under the kept path as the protected subtree behind the refusal. The
    // evidence list is empty, so these doubts are the only reasons shown.
    finding.uncertainty = {LocalizedText{"uncertainty.personalFile", {}},
                           LocalizedText{"policy.denied.protectedSubtree", {kept + "/.gnupg"}}};
    shootInspector(finding, QStringLiteral("inspector-mounted-home"), {380, 800});
}

// A project folder named with a line break and a tab: the title is one paragraph.
TEST_F(ScreenshotsOfTheBrowser, InspectorOfANameWithALineBreak) {
    const std::string project = env.home + "/code/web\nshop\tcopy";
    // Creates the folder on disk, so the target names a path that exists, line break and tab
    // included.
    makeDirs(project + "/node_modules");
    Finding finding = make("line-break", FindingCategory::nodeModules, 1'840'000'000,
                           "node_modules \u00B7 web\nshop\tcopy", "node_modules", "web\nshop\tcopy");
    finding.targets = {Target::forPath(project + "/node_modules", std::nullopt)};
    shootInspector(finding, QStringLiteral("inspector-line-break"), {380, 700});
}

// A Hebrew folder followed by a year, "projects/HEBREW/2024", reads in its order, not as the real,
// different "projects/2024/HEBREW", in the path line and in the evidence that names it; and a file
// "HEBREW.2024" reads with its name before its extension.
TEST_F(ScreenshotsOfTheBrowser, InspectorOfRightToLeftPaths) {
    // The Hebrew word, written as escapes, is placed before a year folder, so the path mixes
    // right-to-left and left-to-right segments.
    const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD";
    const std::string project = env.home + "/projects/" + hebrew + "/2024";
    makeDirs(project + "/node_modules");
    Finding modules = make("hebrew-year", FindingCategory::nodeModules, 900'000'000,
                           "node_modules \u00B7 2024", "node_modules", "2024");
    modules.targets = {Target::forPath(project + "/node_modules", std::nullopt)};
    modules.evidence = {LocalizedText{"evidence.node.packageJson", {project}}};
    shootInspector(modules, QStringLiteral("inspector-right-to-left-path"), {380, 700});

    // A real file whose name is the Hebrew word followed by ".2024".
    const std::string file = env.home + "/Downloads/" + hebrew + ".2024";
    writeFile(file, "x");
    Finding large =
        make("hebrew-file", FindingCategory::largeFile, 1'600'000'000, hebrew + ".2024", hebrew + ".2024");
    large.dataClass = DataClass::userData;
    large.targets = {Target::forPath(file, std::nullopt)};
    shootInspector(large, QStringLiteral("inspector-right-to-left-file"), {380, 700});
}

// Real files and folders named with a right-to-left override ("thesis-final" + U+202E + "vkm.docx", a
// project "keep" behind one) show each override as U+FFFD and read in their order; a Hebrew project's
// name reads right to left in its place, files "HEBREW.2024" and "2024.HEBREW" read as two, and a block's
// owners "HEBREW", "abc HEBREW 2" and "HEBREW.3" as three.
TEST_F(ScreenshotsOfTheBrowser, NamesWithBidirectionalControls) {
    const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD";
    // U+202E is the right-to-left override. It sits inside a file name and at the start of a
    // project folder name, and both are created on disk below.
    const std::string document = "thesis-final\u202Evkm.docx";
    const std::string reversed = env.home + "/projects/\u202Ekeep";
    const std::string rightToLeft = env.home + "/projects/" + hebrew;
    writeFile(env.home + "/Documents/" + document, "x");
    makeDirs(reversed + "/node_modules");
    makeDirs(rightToLeft + "/node_modules");
    Finding file = make("document", FindingCategory::largeFile, 2'400'000'000, document, document);
    file.dataClass = DataClass::userData;
    file.targets = {Target::forPath(env.home + "/Documents/" + document, std::nullopt)};
    // A name that starts with right-to-left letters still stands in a line read from left to right.
    const std::string hebrewDocument = hebrew + " 2024.txt";
    writeFile(env.home + "/Documents/" + hebrewDocument, "x");
    Finding hebrewFile =
        make("hebrew-document", FindingCategory::largeFile, 1'600'000'000, hebrewDocument, hebrewDocument);
    hebrewFile.dataClass = DataClass::userData;
    hebrewFile.targets = {Target::forPath(env.home + "/Documents/" + hebrewDocument, std::nullopt)};
    Finding modules = make("keep", FindingCategory::nodeModules, 1'200'000'000,
                           "node_modules \u00B7 \u202Ekeep", "node_modules", "\u202Ekeep");
    modules.targets = {Target::forPath(reversed + "/node_modules", std::nullopt)};
    modules.evidence = {LocalizedText{"evidence.node.packageJson", {reversed}}};
    Finding hebrewModules = make("hebrew", FindingCategory::nodeModules, 900'000'000,
                                 "node_modules \u00B7 " + hebrew, "node_modules", hebrew);
    hebrewModules.targets = {Target::forPath(rightToLeft + "/node_modules", std::nullopt)};
    hebrewModules.evidence = {LocalizedText{"evidence.node.packageJson", {rightToLeft}}};
    std::vector<Finding> findings{file, hebrewFile, modules, hebrewModules};
    // Two files in Downloads: the Hebrew word before ".2024" and after "2024.". The year
    // inspectors are looked up by these ids.
    for (const auto& [id, name] :
         {std::pair{"year-after", hebrew + ".2024"}, std::pair{"year-before", "2024." + hebrew}}) {
        Finding year = make(id, FindingCategory::largeFile, 1'500'000'000, name, name, "Downloads");
        year.dataClass = DataClass::userData;
        year.targets = {Target::forPath(env.home + "/Downloads/" + name, std::nullopt)};
        findings.push_back(year);
    }
    for (const auto& [id, owner] :
         {std::pair{"owner-words", "abc " + hebrew + " 2"}, std::pair{"owner-dot", hebrew + ".3"}}) {
        // The title starts empty and is then replaced with the node_modules title key, which takes
        // the owner as its argument. The owner's words and dots therefore reach the title through
        // the text key.
        Finding owned = make(id, FindingCategory::nodeModules, 800'000'000, {}, "node_modules", owner);
        owned.title = LocalizedText{"rule.node.modules.title", {owner}};
        owned.targets = {Target::forPath(env.home + "/projects/" + owner + "/node_modules", std::nullopt)};
        findings.push_back(owned);
    }
    for (const Look& look : allLooks()) {
        applyLook(look);
        AppSettings settings = configuredSettings();
        settings.language = look.language;
        const auto model = makeModel(findings, settings);
        model->setExpandedGroups({"regenerable-nodeModules"});
        {
            app::RecommendationsView page(*model);
            shoot(page, QStringLiteral("recommendations-bidirectional-names"), look, {900, 720});
        }
        {
            app::FindingListView page(*model, QStringLiteral("empty.largeFiles"));
            shoot(page, QStringLiteral("large-files-bidirectional-names"), look, {760, 420});
        }
        // One inspector per id, each built and destroyed within its iteration on the same model.
        for (const char* id :
             {"keep", "hebrew", "document", "hebrew-document", "year-after", "year-before"}) {
            app::FindingDetailView inspector(*model, *model->finding(id), browserEnvironment());
            shoot(inspector, QStringLiteral("inspector-bidirectional-") + QString::fromLatin1(id), look,
                  {380, 700});
        }
    }
    applyLook({});
}

// Shot only in English and light. The window is sized to its preferred size, and the sidebar,
// group and focus are set before it is shown.
TEST_F(ScreenshotsOfTheBrowser, InTheMainWindow) {
    const Look look{AppLanguage::en, app::ColorScheme::light};
    const auto model = modelFor(look);
    app::MainWindow window(
        *model, [] { return false; }, nullptr, app::applicationViews());
    window.resize(app::MainWindow::kPreferredSize);
    model->setSidebar(app::SidebarItem::recommendations);
    model->setExpandedGroups({"regenerable-nodeModules"});
    model->setFocusedFindingID("n2");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
    settle();
    EXPECT_TRUE(saveScreenshot(window, kArea, QStringLiteral("main-window"), look));

    // Asking the model for the category sheet has the window's sheet presenter open it as a
    // dialog. The dialog must exist and be exposed before its size is checked against the sheet's
    // minimum.
    model->setCategorySheet(FindingCategory::packageCache);
    settle();
    QDialog* sheet = window.sheets().dialog(app::SheetPresenter::Sheet::category);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    settle();
    EXPECT_GE(sheet->width(), app::CategorySheet::kMinimumSize.width());
    EXPECT_GE(sheet->height(), app::CategorySheet::kMinimumSize.height());
    EXPECT_TRUE(saveScreenshot(*sheet, kArea, QStringLiteral("main-window-category-sheet"), look));
    applyLook({});
}

}  // namespace
}  // namespace tovra::test
