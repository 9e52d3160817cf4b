// A home reached through a symbolic link, or shown by a mount at another path too: the scan names items
// by their real paths, or by the mount's path, and every page that shows a path writes each form of the
// home as "~".

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "app/browser/FindingDetailView.hpp"
#include "app/pages/PlanItemList.hpp"
#include "app/pages/PlanReviewView.hpp"
#include "app/pages/ProtectedView.hpp"
#include "app/pages/ResultItemList.hpp"
#include "app/pages/ResultView.hpp"
#include "app/shell/ElidedLabel.hpp"
#include "support/OwnDevice.hpp"
#include "tests/app/pages/support/PagesFixture.hpp"

namespace tovra::test {
namespace {

/// The texts of the item rows of a painted list, in order.
template <class List, class Texts>
QStringList itemTexts(const List& list, QString Texts::*text) {
    // Walks the list's itemsModel rows in order and keeps only those isItem accepts, so heading
    // rows drop out and results compare position by position. `text` picks which field of each
    // row's texts is read.
    QStringList texts;
    const auto& model = list.itemsModel();
    for (int n = 0; n < model.rowCount(); ++n) {
        const QModelIndex index = model.index(n, 0);
        if (model.isItem(index)) {
            texts << model.item(index).*text;
        }
    }
    return texts;
}

class LinkedHome : public PagesFixture {
protected:
    // `real` is set from env.linkHome() during construction, before any test body builds a model.
    // After that, env.home names the link rather than the folder.
    LinkedHome() : real(env.linkHome()) {}

    /// Where the home really lies; `env.home` is the link to it.
    const std::string real;
};

TEST_F(LinkedHome, ThePlanShowsTheLocationOfAnItemNamedByItsRealPathFromTheHome) {
    // One item is named by the real path and one by the link. Both locations must start with "~".
    const auto model = modelReviewingFiles({real + "/work/a", env.home + "/work/b"});
    const auto* reviewing = std::get_if<app::ExecutionReviewing>(&model->execution());
    ASSERT_NE(reviewing, nullptr);

    app::PlanReviewView page(*model, *reviewing);
    const auto* items = page.findChild<app::PlanItemList*>(QStringLiteral("planItems"));
    ASSERT_NE(items, nullptr);
    QStringList locations = itemTexts(*items, &app::PlanItemTexts::location);
    // Sorted, because only the texts are checked here and not the plan's order.
    locations.sort();
    EXPECT_EQ(locations, (QStringList{QStringLiteral("~/work/a"), QStringLiteral("~/work/b")}));
}

TEST_F(LinkedHome, TheResultRowsShowTheLocationFromTheHome) {
    ExecutionReport report;
    report.planID = Uuid::random();
    // The first path uses the real form and the second the link form. The third only shares the
    // home's text as a string prefix.
    for (const std::string& path : {real + "/code/a", env.home + "/code/b", real + "ly/c"}) {
        ItemResult result;
        result.item.id = Uuid::random();
        result.item.target = Target::forPath(path, std::nullopt);
        result.status = ItemStatus::succeeded;
        report.items.push_back(result);
    }
    const auto model = makeModel();
    app::ResultView page(*model, report, fileViewer);
    const auto* items = page.findChild<app::ResultItemList*>(QStringLiteral("resultItems"));
    ASSERT_NE(items, nullptr);
    // Only a whole leading folder is the home: "real-homely" is another folder.
    const QStringList expected{QStringLiteral("~/code/a"), QStringLiteral("~/code/b"),
                               QString::fromStdString(real + "ly/c")};
    EXPECT_EQ(itemTexts(*items, &app::ResultItemTexts::location), expected);
    // Location and detail are expected to give the same three texts, each with the home shortened
    // the same way.
    EXPECT_EQ(itemTexts(*items, &app::ResultItemTexts::detail), expected);
}

TEST_F(LinkedHome, TheInspectorShowsThePathFromTheHomeAndTheFullPathAsItsTip) {
    Finding finding = sampleFinding("a");
    finding.targets = {Target::forPath(real + "/proj/node_modules", std::nullopt)};
    const auto model = makeModel(std::vector{finding});
    app::FindingDetailView view(*model, *model->finding("a"), browserEnvironment());
    const auto* path = view.findChild<QWidget*>(QStringLiteral("detailPath"));
    ASSERT_NE(path, nullptr);
    // The accessible name carries the shortened path while the tooltip keeps the full real path,
    // so the full form stays reachable.
    EXPECT_EQ(path->accessibleName(), QStringLiteral("~/proj/node_modules"));
    EXPECT_EQ(path->toolTip(), QString::fromStdString(real + "/proj/node_modules"));
}

TEST_F(LinkedHome, TheInspectorsEvidenceNamesFoldersFromTheHome) {
    Finding finding = sampleFinding("a");
    finding.evidence = {LocalizedText{"evidence.dotnet.project", {real + "/proj"}},
                        LocalizedText{"evidence.docker.path", {env.home + "/img"}},
                        LocalizedText{"evidence.dotnet.project", {real + "ly/proj"}}};
    const auto model = makeModel(std::vector{finding});
    app::FindingDetailView view(*model, *model->finding("a"), browserEnvironment());
    QStringList shown;
    for (const auto* line : view.findChildren<QLabel*>(QStringLiteral("reason"))) {
        shown << line->text();
    }
    // Only a whole leading folder is the home: "real-homely" is another folder.
    EXPECT_TRUE(shown.contains(QStringLiteral(".NET project at ~/proj."))) << shown.join(u'|').toStdString();
    // The link form is shortened too, not only the real one.
    EXPECT_TRUE(shown.contains(QStringLiteral("Found at ~/img."))) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(QString::fromStdString(".NET project at " + real + "ly/proj.")))
        << shown.join(u'|').toStdString();
}

TEST_F(LinkedHome, TheInspectorsUncertaintyNamesFoldersFromTheHome) {
    Finding finding = sampleFinding("a");
    finding.uncertainty = {
        LocalizedText{"policy.denied.protectedSubtree", {env.home + "/.ssh"}},
        LocalizedText{"policy.denied.protectedSubtree", {real + "/.gnupg"}},
        LocalizedText{"policy.denied.reachedFromProtectedFolder", {real + "/.thunderbird"}},
        LocalizedText{"policy.denied.protectedComponent", {real + "ly"}}};
    const auto model = makeModel(std::vector{finding});
    const app::FindingDetailView view(*model, *model->finding("a"), browserEnvironment());
    const auto* section = view.findChild<QWidget*>(QStringLiteral("uncertaintySection"));
    ASSERT_NE(section, nullptr);
    QStringList shown;
    for (const auto* line : section->findChildren<QLabel*>()) {
        // Only labels with text are kept, since the section can also hold empty labels.
        if (!line->text().isEmpty()) {
            shown << line->text();
        }
    }
    // Only a whole leading folder is the home: "real-homely" is another folder.
    EXPECT_EQ(shown.join(u'\n').toStdString(),
              "Not sure about\n"
              "Inside the protected folder ~/.ssh.\n"
              "Inside the protected folder ~/.gnupg.\n"
              "A link or mount inside the protected folder ~/.thunderbird "
              "leads here.\n"
              "The path contains the protected item " +
                  real + "ly.");
}

TEST_F(LinkedHome, TheProtectedPageShowsEntriesAndProjectsFromTheHome) {
    AppSettings settings = configuredSettings();
    // A target entry is shown without its "path:" prefix, while a project entry keeps "rule:". In
    // both, the home is shortened: "~/keep" and "rule:~/app".
    settings.protectedEntries = {ProtectedEntry{ProtectedEntry::Kind::target, "path:" + real + "/keep"},
                                 ProtectedEntry{ProtectedEntry::Kind::project, "rule:" + env.home + "/app"}};
    settings.activeProjects = {real + "/site", env.home + "/shop"};
    const auto model = makeModel({}, settings);
    app::ProtectedView page(*model);
    // Collects ElidedLabel texts by object name, in the order findChildren returns them.
    const auto shown = [&](const QString& name) {
        QStringList texts;
        for (const auto* label : page.findChildren<app::ElidedLabel*>(name)) {
            texts << label->text();
        }
        return texts;
    };
    EXPECT_EQ(shown(QStringLiteral("protectedEntry")),
              (QStringList{QStringLiteral("~/keep"), QStringLiteral("rule:~/app")}));
    EXPECT_EQ(shown(QStringLiteral("activeProject")),
              (QStringList{QStringLiteral("~/site"), QStringLiteral("~/shop")}));
}

/// A home kept on another disk, at "disk/home/u", and bind-mounted on the path $HOME gives: a scan of a
/// folder of that disk names what lies in the home by the disk's path, which no link leads to.
class MountedHome : public PagesFixture {
protected:
    /// What the inspector, the plan, the result rows and the protected page show of items named by
    /// `other`, a path at which the home is seen, one line each.
    std::string shownTexts(const std::string& other) {
        // Every path in the finding, the plan, the report and the settings is built from `other`.
        // The pages are built one after another, and their texts are appended in a fixed order
        // that expectShownFromTheHome mirrors line by line.
        Finding finding = sampleFinding("a");
        finding.targets = {Target::forPath(other + "/projects/app/node_modules", std::nullopt)};
        finding.evidence = {LocalizedText{"evidence.dotnet.project", {other + "/projects/app"}}};
        finding.uncertainty = {LocalizedText{"policy.denied.protectedSubtree", {other + "/.ssh"}}};
        AppSettings settings = configuredSettings();
        settings.protectedEntries = {ProtectedEntry{ProtectedEntry::Kind::target, "path:" + other + "/keep"}};
        // Only a whole leading folder is the home: "u2" is another folder.
        settings.activeProjects = {other + "/site", other + "2/site"};
        const auto model = makeModel(std::vector{finding}, settings);
        QStringList shown;

        const app::FindingDetailView inspector(*model, *model->finding("a"), browserEnvironment());
        // The first reasons, replaced at once, go on the next turn.
        settle();
        for (const auto* label : inspector.findChildren<QWidget*>(QStringLiteral("detailPath"))) {
            shown << label->accessibleName();
        }
        for (const auto* line : inspector.findChildren<QLabel*>(QStringLiteral("reason"))) {
            shown << line->text();
        }
        if (const auto* uncertain = inspector.findChild<QWidget*>(QStringLiteral("uncertaintySection"))) {
            for (const auto* line : uncertain->findChildren<QLabel*>()) {
                shown << line->text();
            }
        }

        CleanupPlan plan;
        plan.id = Uuid::random();
        ExecutionReport report;
        report.planID = plan.id;
        // Two items: the first stays a success, so its row shows its path. The second becomes a
        // skipped result whose reason names the protected .ssh, and that reason is its detail.
        for (const std::string& path : {other + "/.docker/buildx", other + "/.ssh/id"}) {
            PlanItem item;
            item.id = Uuid::random();
            item.findingID = "cache:" + path;
            item.target = Target::forPath(path, std::nullopt);
            plan.items.push_back(item);
            ItemResult result;
            result.item = item;
            result.status = ItemStatus::succeeded;
            report.items.push_back(result);
        }
        report.items.back().status = ItemStatus::skipped;
        report.items.back().reason = LocalizedText{"policy.denied.protectedSubtree", {other + "/.ssh"}};
        // The model is put into a review of this plan so that PlanReviewView can be built from the
        // model's own execution state.
        model->setExecution(app::ExecutionReviewing{plan, {}});
        const app::PlanReviewView review(*model, std::get<app::ExecutionReviewing>(model->execution()));
        // Each list is looked up with `if`, so a page lacking it adds no lines and the comparison
        // fails instead of dereferencing null.
        if (const auto* items = review.findChild<app::PlanItemList*>(QStringLiteral("planItems"))) {
            shown << itemTexts(*items, &app::PlanItemTexts::location);
        }
        const app::ResultView result(*model, report, fileViewer);
        if (const auto* items = result.findChild<app::ResultItemList*>(QStringLiteral("resultItems"))) {
            shown << itemTexts(*items, &app::ResultItemTexts::location)
                  << itemTexts(*items, &app::ResultItemTexts::detail);
        }

        const app::ProtectedView page(*model);
        for (const QString& name : {QStringLiteral("protectedEntry"), QStringLiteral("activeProject")}) {
            for (const auto* label : page.findChildren<app::ElidedLabel*>(name)) {
                shown << label->text();
            }
        }
        return shown.join(u'\n').toStdString();
    }

    /// Every line `shownTexts` gives, each path from "~".
    void expectShownFromTheHome(const std::string& shown, const std::string& other) const {
        // Order: inspector path, evidence, uncertainty header and line, plan locations, result
        // locations, result details, protected entry, then both active projects. other + "2/site"
        // stays whole.
        const std::string expected =
            "~/projects/app/node_modules\n"
            ".NET project at ~/projects/app.\n"
            "Not sure about\n"
            "Inside the protected folder ~/.ssh.\n"
            "~/.docker/buildx\n~/.ssh/id\n"
            "~/.docker/buildx\n~/.ssh/id\n"
            "~/.docker/buildx\nInside the protected folder ~/.ssh.\n"
            "~/keep\n~/site\n" +
            other + "2/site";
        // The reasons also hold the finding's data class and age; only these lines name folders.
        std::string named;
        // A line counts as naming a folder when it holds a '/'. The header has none, so it is let
        // through by its text to keep its place.
        for (const QString& line : QString::fromStdString(shown).split(u'\n')) {
            if (line.contains(u'/') || line == QStringLiteral("Not sure about")) {
                named += (named.empty() ? "" : "\n") + line.toStdString();
            }
        }
        EXPECT_EQ(named, expected);
        // Neither env.home nor `other` may appear followed by '/', which catches a full path left
        // anywhere, even in lines the filter dropped. other + "2/site" passes, as no '/' follows
        // `other` there.
        for (const std::string& form : {env.home, other}) {
            EXPECT_EQ(shown.find(form + "/"), std::string::npos) << form << " in\n" << shown;
        }
    }
};

TEST_F(MountedHome, EveryPageWritesThePathsTheMountsShowTheHomeAtFromTheHome) {
    // The disk path is reported as a second place where env.home is seen, while every other path
    // shows only itself. No real mount is made in this test.
    env.pathsShowing = [this](const std::string& path) {
        return path == env.home ? std::vector<std::string>{path, "/srv/disk/home/u"} : std::vector{path};
    };
    expectShownFromTheHome(shownTexts("/srv/disk/home/u"), "/srv/disk/home/u");
}

TEST_F(MountedHome, EveryPageWritesABindMountedHomeFromTheHome) {
    // A real bind mount needs the test's own mount namespace. Without one, the test only calls
    // expectToPassInOwnMountNamespace and returns.
    if (!inOwnMountNamespace()) {
        expectToPassInOwnMountNamespace();
        return;
    }
    // The folder from homeToMount is seen at env.home once bind-mounted, and shownTexts then names
    // every item by this disk-side path.
    const std::string kept = env.homeToMount();
    ASSERT_TRUE(bindMountInOwnNamespace(kept, env.home));
    expectShownFromTheHome(shownTexts(kept), kept);
}

}  // namespace
}  // namespace tovra::test
