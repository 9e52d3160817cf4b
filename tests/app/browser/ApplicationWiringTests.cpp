// The application's slots hold the browser: its pages, the inspector and the category sheet appear in
// the main window in place of the shell's placeholders.

#include <QDialog>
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
#include "app/shell/PageFactory.hpp"
#include "app/shell/RootView.hpp"
#include "app/shell/SheetPresenter.hpp"
#include "tests/app/browser/support/BrowserFixture.hpp"

namespace tovra::test {
namespace {

// An empty subclass gives these tests their own fixture name while reusing the browser fixture's
// makeModel and settle helpers.
class ApplicationWiringTest : public BrowserFixture {};

// Every change is made through the model, followed by settle() so the queued updates reach the
// window before the root view, the inspector or the sheet presenter is read back.
TEST_F(ApplicationWiringTest, TheMainWindowShowsTheBrowsersViews) {
    const auto model = makeModel(std::vector{sampleFinding("a")});
    // app::applicationViews() supplies the views under test; the other two arguments are a
    // callback that returns false and a null pointer.
    app::MainWindow window(
        *model, [] { return false; }, nullptr, app::applicationViews());
    window.show();
    settle();
    auto* root = window.findChild<app::RootView*>();
    ASSERT_NE(root, nullptr);

    // Each of the three sidebar items is expected to put a different view class on the root page:
    // recommendations, large files and apps-projects.
    model->setSidebar(app::SidebarItem::recommendations);
    settle();
    EXPECT_NE(qobject_cast<app::RecommendationsView*>(&root->page()), nullptr);
    // The page's object name must equal pageName() for the chosen item, which checks that naming
    // as well as the view's type.
    EXPECT_EQ(root->page().objectName(), app::pageName(app::SidebarItem::recommendations));
    model->setSidebar(app::SidebarItem::largeFiles);
    settle();
    EXPECT_NE(qobject_cast<app::FindingListView*>(&root->page()), nullptr);
    model->setSidebar(app::SidebarItem::appsProjects);
    settle();
    EXPECT_NE(qobject_cast<app::AppsProjectsView*>(&root->page()), nullptr);

    model->setFocusedFindingID("a");
    settle();
    // findChild searches the inspector's whole subtree, so the detail view may sit at any depth
    // under it.
    auto* detail = root->inspector().findChild<app::FindingDetailView*>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->finding().id, "a");

    model->setCategorySheet(FindingCategory::nodeModules);
    settle();
    QDialog* sheet = window.sheets().dialog(app::SheetPresenter::Sheet::category);
    ASSERT_NE(sheet, nullptr);
    auto* content = sheet->findChild<app::CategorySheet*>();
    ASSERT_NE(content, nullptr);
    // The sheet is expected to pick "a", the model's only finding.
    EXPECT_EQ(content->pickedID(), "a");
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // Escape on the window-modal sheet must reach the model; checking categorySheet() rather than
    // the dialog catches a sheet that closes without clearing the model's state.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(model->categorySheet(), std::nullopt);
}

}  // namespace
}  // namespace tovra::test
