// A home reached through a symbolic link: the scan names items by their real paths, and every page that
// shows a path writes either form of the home as "~".

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "app/browser/ElidedLabel.hpp"
#include "app/browser/FindingDetailView.hpp"
#include "app/pages/PlanItemList.hpp"
#include "app/pages/PlanReviewView.hpp"
#include "app/pages/ProtectedView.hpp"
#include "app/pages/ResultItemList.hpp"
#include "app/pages/ResultView.hpp"
#include "tests/app/pages/support/PagesFixture.hpp"

namespace tovra::test {
namespace {

/// The texts of the item rows of a painted list, in order.
template <class List, class Texts>
QStringList itemTexts(const List& list, QString Texts::*text) {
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
    LinkedHome() : real(env.linkHome()) {}

    /// Where the home really lies; `env.home` is the link to it.
    const std::string real;
};

TEST_F(LinkedHome, ThePlanShowsTheLocationOfAnItemNamedByItsRealPathFromTheHome) {
    const auto model = modelReviewingFiles({real + "/work/a", env.home + "/work/b"});
    const auto* reviewing = std::get_if<app::ExecutionReviewing>(&model->execution());
    ASSERT_NE(reviewing, nullptr);

    app::PlanReviewView page(*model, *reviewing);
    const auto* items = page.findChild<app::PlanItemList*>(QStringLiteral("planItems"));
    ASSERT_NE(items, nullptr);
    QStringList locations = itemTexts(*items, &app::PlanItemTexts::location);
    locations.sort();
    EXPECT_EQ(locations, (QStringList{QStringLiteral("~/work/a"), QStringLiteral("~/work/b")}));
}

TEST_F(LinkedHome, TheResultRowsShowTheLocationFromTheHome) {
    ExecutionReport report;
    report.planID = Uuid::random();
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
    EXPECT_EQ(itemTexts(*items, &app::ResultItemTexts::detail), expected);
}

TEST_F(LinkedHome, TheInspectorShowsThePathFromTheHomeAndTheFullPathAsItsTip) {
    Finding finding = sampleFinding("a");
    finding.targets = {Target::forPath(real + "/proj/node_modules", std::nullopt)};
    const auto model = makeModel(std::vector{finding});
    app::FindingDetailView view(*model, *model->finding("a"), browserEnvironment());
    const auto* path = view.findChild<QWidget*>(QStringLiteral("detailPath"));
    ASSERT_NE(path, nullptr);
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
    EXPECT_TRUE(shown.contains(QStringLiteral("Found at ~/img."))) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(QString::fromStdString(".NET project at " + real + "ly/proj.")))
        << shown.join(u'|').toStdString();
}

TEST_F(LinkedHome, TheProtectedPageShowsEntriesAndProjectsFromTheHome) {
    AppSettings settings = configuredSettings();
    settings.protectedEntries = {ProtectedEntry{ProtectedEntry::Kind::target, "path:" + real + "/keep"},
                                 ProtectedEntry{ProtectedEntry::Kind::project, "rule:" + env.home + "/app"}};
    settings.activeProjects = {real + "/site", env.home + "/shop"};
    const auto model = makeModel({}, settings);
    app::ProtectedView page(*model);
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

}  // namespace
}  // namespace tovra::test
