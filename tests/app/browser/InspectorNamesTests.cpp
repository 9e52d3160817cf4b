// The inspector's names as they show: a name longer than the line wraps inside the word and shows whole,
// the path line keeps to two lines and copies whole, and the add button looks prominent.

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextCursor>
#include <gtest/gtest.h>

#include "app/browser/FindingDetailView.hpp"
#include "app/model/AppModel.hpp"
#include "app/shell/Tints.hpp"
#include "app/shell/WrapAnywhereLabel.hpp"
#include "tests/app/browser/support/BrowserFixture.hpp"
#include "tests/app/support/views/Looks.hpp"

namespace tovra::test {
namespace {

class InspectorNamesTest : public BrowserFixture {
protected:
    std::unique_ptr<app::FindingDetailView> inspect(app::AppModel& model, const std::string& id) {
        auto view = std::make_unique<app::FindingDetailView>(model, *model.finding(id), browserEnvironment());
        view->resize(340, 900);
        view->show();
        settle();
        return view;
    }
};

TEST_F(InspectorNamesTest, LongNamesShowWholeAndThePathCanBeCopied) {
    const std::string digest = "sha256:4f2c1a9e0b7d3c6a5e8f1b2d4c6e8a0b2d4f6a8c0e2b4d6f8a0c2e4b6d8f0a2c";
    const std::string video = "very_long_recording_file_name_of_the_quarterly_review_final_v2.mov";
    const std::string path = env.home + "/Videos/archive/2026/" + video;
    Finding finding = sampleFinding("v");
    finding.title = LocalizedText{video, {}};
    finding.technicalName = digest;
    finding.details = {DetailRow{LocalizedText{"detail.version", {}}, digest}};
    finding.targets = {Target{TargetKind::path, path, std::nullopt, std::nullopt}};
    const auto model = makeModel(std::vector{finding});
    const auto view = inspect(*model, "v");
    view->technicalDetails().show();
    settle();

    for (const auto& [name, text] :
         {std::pair{"detailTitle", video}, std::pair{"detailTechnicalName", digest},
          std::pair{"detailRow", digest}}) {
        auto* label = view->findChild<app::WrapAnywhereLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->shownText(), QString::fromStdString(text)) << name;
        // Wrapped inside the one long word, at the pane's width.
        EXPECT_LE(label->width(), 340) << name;
        EXPECT_GE(label->height(), 2 * label->fontMetrics().lineSpacing()) << name;
    }
    EXPECT_TRUE(view->findChild<app::WrapAnywhereLabel*>(QStringLiteral("detailTechnicalName"))
                    ->textInteractionFlags()
                    .testFlag(Qt::TextSelectableByMouse));

    // The path line: selectable, two lines at most, the full path in its tooltip and in a copy.
    auto* line = view->findChild<app::WrapAnywhereLabel*>(QStringLiteral("detailPath"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_LE(line->height(), 2 * line->fontMetrics().lineSpacing() + 2);
    EXPECT_EQ(line->toolTip(), QString::fromStdString(path));
    const QString shown = line->shownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("~/Videos/")));
    QTextCursor cursor = line->textCursor();
    cursor.select(QTextCursor::Document);
    line->setTextCursor(cursor);
    line->copy();
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("~/Videos/archive/2026/") + QString::fromStdString(video));
}

TEST_F(InspectorNamesTest, TheAddButtonLooksProminent) {
    const auto model = makeModel(std::vector{sampleFinding("a")});
    const auto view = inspect(*model, "a");
    ASSERT_TRUE(view->addButton().isVisible());
    EXPECT_TRUE(test::isFilledWith(view->addButton(), app::accentColor()));
    EXPECT_GE(test::labelRoom(view->addButton()), 8);
}

}  // namespace
}  // namespace tovra::test
