// The inspector's names as they show: a name longer than the line wraps inside the word and shows whole,
// the path line keeps to two lines and copies whole, and the add button looks prominent.

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "TovraCore/engine/Localizer.hpp"
#include "TovraCore/platform/EntryStatus.hpp"
#include "app/browser/FindingDetailView.hpp"
#include "app/browser/FindingList.hpp"
#include "app/browser/FindingListModel.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/BoundedQString.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/OutsideTextLabel.hpp"
#include "app/shell/Tints.hpp"
#include "tests/app/browser/support/BrowserFixture.hpp"
#include "tests/app/support/OutsizedText.hpp"
#include "tests/app/support/views/Looks.hpp"
#include "tests/app/support/views/ReadingOrder.hpp"
#include "tests/app/support/views/Screenshots.hpp"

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
        auto* label = view->findChild<app::OutsideTextLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->shownText(), QString::fromStdString(text)) << name;
        // Wrapped inside the one long word, at the pane's width.
        EXPECT_LE(label->width(), 340) << name;
        EXPECT_GE(label->height(), 2 * label->fontMetrics().lineSpacing()) << name;
    }
    EXPECT_TRUE(
        view->findChild<app::OutsideTextLabel*>(QStringLiteral("detailTechnicalName"))->isSelectable());

    // The path line: selectable, two lines at most, the full path in its tooltip and in a copy of it all.
    auto* line = view->findChild<app::OutsideTextLabel*>(QStringLiteral("detailPath"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isSelectable());
    EXPECT_LE(line->height(), 2 * line->fontMetrics().lineSpacing() + 2);
    EXPECT_EQ(line->toolTip(), QString::fromStdString(path));
    const QString shown = line->shownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("~/Videos/")));
    line->selectAll();
    QTest::keyClick(line, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(path));
}

// A real folder named with a long emoji chain shows cut inside its name, and a path with a line break
// shows it as U+FFFD. A copy of the whole path line gives the path as the system names it, so that it
// exists where it is pasted, on one line; a copy of a part gives the characters selected.
TEST_F(InspectorNamesTest, ThePathLineCopiesThePathWholeWhereItShowsCut) {
    const std::string chain = emojiChain();
    struct Case {
        const char* name;
        std::string path;
        /// What a copy of it all gives; the path itself when absent.
        std::optional<QString> copied;
    };
    const std::vector<Case> cases{
        {"a long emoji chain", env.home + "/family/" + chain + "/node_modules", std::nullopt},
        {"a line break", env.home + "/two\nlines/node_modules",
         QString::fromStdString(env.home) + QStringLiteral("/two\uFFFDlines/node_modules")},
    };
    for (const Case& test : cases) {
        makeDirs(test.path);
        Finding finding = sampleFinding("p");
        finding.targets = {Target::forPath(test.path, FS::identity(test.path))};
        const auto model = makeModel(std::vector{finding});
        const auto view = inspect(*model, "p");
        auto* line = view->findChild<app::OutsideTextLabel*>(QStringLiteral("detailPath"));
        ASSERT_NE(line, nullptr) << test.name;
        line->selectAll();
        QTest::keyClick(line, Qt::Key_C, Qt::ControlModifier);
        const QString copied = QApplication::clipboard()->text();
        EXPECT_EQ(copied, test.copied.value_or(QString::fromStdString(test.path))) << test.name;
        if (!test.copied) {
            EXPECT_TRUE(line->text().contains(u'\u2026')) << test.name;
            EXPECT_TRUE(std::filesystem::is_directory(copied.toStdString())) << test.name;
        }
        line->selectShown(0, 2);
        QTest::keyClick(line, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("~/")) << test.name;
    }
}

// A bidirectional control in a name acts past it: "thesis-final" + U+202E + "vkm.docx" would read
// "thesis-finalxcod.mkv", and a folder named with one would turn the rest of its path around. In the
// list's row and in the inspector each shows as U+FFFD, and every part of a name and of its path is
// drawn where it is read; a Hebrew name reads right to left in its place. The folders are real; a copy
// of the path line gives the path as it is.
TEST_F(InspectorNamesTest, ABidirectionalControlCannotTurnANameOrItsPathAround) {
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    struct Case {
        std::string name;
        QString shownName;
        QStringList nameParts;
        std::string folder;
        QString shownFolder;
        QStringList pathParts;
        QString rightToLeft{};
    };
    const std::vector<Case> cases{
        {"thesis-final\u202Evkm.docx",
         QStringLiteral("thesis-final\uFFFDvkm.docx"),
         {QStringLiteral("thesis-final"), QStringLiteral("vkm"), QStringLiteral(".docx")},
         "projects/\u202Ekeep/node_modules",
         QStringLiteral("projects/\uFFFDkeep/node_modules"),
         {QStringLiteral("~/projects/"), QStringLiteral("keep"), QStringLiteral("/node_modules")}},
        {hebrew.toStdString() + ".docx",
         hebrew + QStringLiteral(".docx"),
         {hebrew, QStringLiteral(".docx")},
         "projects/" + hebrew.toStdString() + "/node_modules",
         QStringLiteral("projects/") + hebrew + QStringLiteral("/node_modules"),
         {QStringLiteral("~/projects/"), hebrew, QStringLiteral("/node_modules")},
         hebrew},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string folder = env.home + "/" + test.folder;
        makeDirs(folder);
        Finding finding = sampleFinding("b");
        finding.title = LocalizedText{test.name, {}};
        finding.technicalName = test.name;
        finding.targets = {Target::forPath(folder, FS::identity(folder))};
        finding.evidence = {LocalizedText{"evidence.node.packageJson", {folder}}};
        const auto model = makeModel(std::vector{finding});
        const auto view = inspect(*model, "b");
        const auto reads = [&](const QString& text, const QFont& font, const QStringList& parts) {
            const auto inOrder = drawnInOrder(text, font, parts);
            return !inOrder || test.rightToLeft.isEmpty() ? inOrder
                                                          : drawnRightToLeft(text, font, test.rightToLeft);
        };
        for (const char* name : {"detailTitle", "detailTechnicalName"}) {
            const auto* label = view->findChild<app::OutsideTextLabel*>(QString::fromLatin1(name));
            ASSERT_NE(label, nullptr) << name;
            EXPECT_EQ(asRead(label->text()), test.shownName) << name;
            EXPECT_TRUE(reads(label->text(), label->font(), test.nameParts)) << name;
        }
        auto* path = view->findChild<app::OutsideTextLabel*>(QStringLiteral("detailPath"));
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(asRead(path->shownText()), QStringLiteral("~/") + test.shownFolder);
        EXPECT_TRUE(reads(path->shownText(), path->font(), test.pathParts));
        // The evidence names the folder from the home.
        const app::OutsideTextLabel* evidence = nullptr;
        for (const auto* reason : view->findChildren<app::OutsideTextLabel*>(QStringLiteral("reason"))) {
            if (asRead(reason->text()).contains(QStringLiteral("~/") + test.shownFolder)) {
                evidence = reason;
            }
        }
        ASSERT_NE(evidence, nullptr);
        EXPECT_TRUE(reads(evidence->text(), evidence->font(), test.pathParts));
        path->selectAll();
        QTest::keyClick(path, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), folder);

        app::FindingList list(
            *model, {.showIcon = true, .focusOnClick = true, .dividerInset = 60, .dividerAboveFirst = false},
            false);
        const auto snapshot = std::make_shared<const std::vector<Finding>>(model->visibleFindings());
        list.listModel().setFindings(snapshot, app::refsOf(*snapshot));
        EXPECT_EQ(list.listModel().index(0).data().toString(), test.shownName);
        const QString row = list.listModel().texts(0).title;
        EXPECT_EQ(asRead(row), test.shownName);
        EXPECT_TRUE(reads(row, list.font(), test.nameParts));
    }
}

// "HEBREW.2024" and "2024.HEBREW" are two files whose rows and inspectors must neither look alike nor
// read as each other: each name is drawn piece by piece in the order it is read, the Hebrew right to
// left in its place, in the row's title and subtitle and in the inspector's title and technical name,
// and an owner beside it ("abc HEBREW 2") stays whole. What a screen reader reads, what is copied and what
// the search finds is the name as it is.
TEST_F(InspectorNamesTest, ANamesPiecesKeepTheirPlacesInItsRowAndTheInspector) {
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    const std::string h = hebrew.toStdString();
    const QString owner = QStringLiteral("abc ") + hebrew + QStringLiteral(" 2");
    const QString words = QStringLiteral(" \u00B7 node_modules");
    struct Case {
        std::string name;
        QStringList parts;
    };
    const std::vector<Case> cases{
        {h + ".2024", {hebrew, QStringLiteral(".2024")}},
        {"2024." + h, {QStringLiteral("2024."), hebrew}},
    };
    std::vector<Finding> findings;
    for (std::size_t n = 0; n < cases.size(); ++n) {
        Finding finding = sampleFinding("f" + std::to_string(n));
        finding.title = LocalizedText{"%@ \u00B7 node_modules", {cases[n].name}};
        finding.technicalName = cases[n].name;
        finding.owner = owner.toStdString();
        findings.push_back(finding);
    }
    const auto model = makeModel(findings);
    app::FindingList list(
        *model, {.showIcon = true, .focusOnClick = true, .dividerInset = 60, .dividerAboveFirst = false},
        false);
    const auto snapshot = std::make_shared<const std::vector<Finding>>(findings);
    list.listModel().setFindings(snapshot, app::refsOf(*snapshot));
    const QFont font = list.font();
    const auto reads = [&](const QString& text, const QString& expected, const QStringList& parts) {
        if (asRead(text) != expected) {
            return ::testing::AssertionFailure()
                   << "\"" << text.toStdString() << "\" is not \"" << expected.toStdString() << "\"";
        }
        const auto inOrder = drawnInOrder(text, font, parts);
        return inOrder ? drawnRightToLeft(text, font, hebrew) : inOrder;
    };
    std::vector<QString> drawnRows;
    std::vector<QString> drawnTitles;
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const Case& test = cases[n];
        SCOPED_TRACE(test.name);
        const QString name = QString::fromStdString(test.name);
        const int row = list.listModel().rowOf(findings[n].id).value();
        const app::RowTexts& texts = list.listModel().texts(row);
        EXPECT_TRUE(reads(texts.title, name + words, test.parts + QStringList{words}));
        EXPECT_TRUE(
            reads(texts.subtitle, name + QStringLiteral(" \u00B7 ") + owner,
                  test.parts + QStringList{QStringLiteral(" \u00B7 abc "), hebrew + QStringLiteral(" 2")}));
        drawnRows.push_back(drawnLeftToRight(texts.title, font));
        // Read out and matched by the list's type-ahead as it is.
        const QModelIndex index = list.listModel().index(row);
        EXPECT_EQ(index.data().toString(), name + words);
        EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString(),
                  app::L10n::format(QStringLiteral("row.select.accessibility"), {name + words}));

        const auto view = inspect(*model, findings[n].id);
        auto* title = view->findChild<app::OutsideTextLabel*>(QStringLiteral("detailTitle"));
        auto* technical = view->findChild<app::OutsideTextLabel*>(QStringLiteral("detailTechnicalName"));
        ASSERT_NE(title, nullptr);
        ASSERT_NE(technical, nullptr);
        EXPECT_TRUE(reads(title->shownText(), name + words, test.parts + QStringList{words}));
        EXPECT_TRUE(reads(technical->shownText(), name, test.parts));
        drawnTitles.push_back(drawnLeftToRight(title->shownText(), title->font()));
        EXPECT_EQ(title->accessibleName(), name + words);
        EXPECT_EQ(technical->accessibleName(), name);
        // A copy gives the name itself, whole or from its second piece on.
        technical->selectAll();
        QTest::keyClick(technical, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), name);
        const QString shown = technical->shownText();
        const auto second = static_cast<int>(shown.indexOf(test.parts[1].front()));
        technical->selectShown(second, static_cast<int>(shown.size()));
        QTest::keyClick(technical, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), test.parts[1]);

        // The search takes the name as it is, and finds that file only.
        model->setSearchQuery(name);
        for (std::size_t other = 0; other < findings.size(); ++other) {
            EXPECT_EQ(model->matchesSearch(findings[other]), other == n) << findings[other].id;
        }
        model->setSearchQuery({});
    }
    EXPECT_NE(drawnRows[0], drawnRows[1]);
    EXPECT_NE(drawnTitles[0], drawnTitles[1]);
}

// "~/projects/HEBREW/2024/node_modules" must not read as the real, different folder
// "~/projects/2024/HEBREW/node_modules", nor "HEBREW.2024" as "2024.HEBREW": the path line, its tooltip
// and the evidence that names the folder draw each name in its place, the Hebrew right to left inside
// it. A copy of a part of the path line gives the characters selected, and nothing the view added.
TEST_F(InspectorNamesTest, EachNameOfThePathKeepsItsPlaceWhateverItsLetters) {
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    const std::string h = hebrew.toStdString();
    struct Case {
        std::string relative;
        QStringList parts;
    };
    const std::vector<Case> cases{
        {"projects/" + h + "/2024/node_modules",
         {QStringLiteral("projects/"), hebrew, QStringLiteral("/2024/node_modules")}},
        {"projects/2024/" + h + "/node_modules",
         {QStringLiteral("projects/2024/"), hebrew, QStringLiteral("/node_modules")}},
        {"files/" + h + ".2024", {QStringLiteral("files/"), hebrew, QStringLiteral(".2024")}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.relative);
        const std::string folder = env.home + "/" + test.relative;
        makeDirs(folder);
        Finding finding = sampleFinding("b");
        finding.targets = {Target::forPath(folder, FS::identity(folder))};
        finding.evidence = {LocalizedText{"evidence.node.packageJson", {folder}}};
        const auto model = makeModel(std::vector{finding});
        const auto view = inspect(*model, "b");
        const auto readsInPlace = [&](const QString& text, const QFont& font, const QString& before) {
            const auto inOrder = drawnInOrder(text, font, QStringList{before} + test.parts);
            return inOrder ? drawnRightToLeft(text, font, hebrew) : inOrder;
        };
        const QString relative = QString::fromStdString(test.relative);
        auto* path = view->findChild<app::OutsideTextLabel*>(QStringLiteral("detailPath"));
        ASSERT_NE(path, nullptr);
        const QString shown = path->shownText();
        EXPECT_EQ(asRead(shown), QStringLiteral("~/") + relative);
        EXPECT_TRUE(readsInPlace(shown, path->font(), QStringLiteral("~/")));
        const QString home = QString::fromStdString(env.home + "/");
        EXPECT_EQ(asRead(path->toolTip()), QString::fromStdString(folder));
        EXPECT_TRUE(readsInPlace(path->toolTip(), path->font(), home));
        const app::OutsideTextLabel* evidence = nullptr;
        for (const auto* reason : view->findChildren<app::OutsideTextLabel*>(QStringLiteral("reason"))) {
            if (asRead(reason->text()).contains(QStringLiteral("~/") + relative)) {
                evidence = reason;
            }
        }
        ASSERT_NE(evidence, nullptr);
        EXPECT_TRUE(readsInPlace(evidence->text(), evidence->font(), QStringLiteral("~/")));

        // From the first folder's name to the end: all but "~/".
        path->selectShown(static_cast<int>(shown.indexOf(relative.section(u'/', 0, 0))),
                          static_cast<int>(shown.size()));
        QTest::keyClick(path, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), relative);
    }
}

// Every text of the inspector is one kind of label: an evidence line naming a long path wraps inside
// it and shows whole, and a selectable text takes Tab and offers the application's own menu.
TEST_F(InspectorNamesTest, EvidenceWrapsInsideLongWordsAndSelectableTextsTakeTabAndTheAppsMenu) {
    const std::string folder = env.home + "/Code/" + std::string(120, 'p') + "/packages/web-frontend-app";
    Finding finding = sampleFinding("n");
    finding.technicalName = "sha256:4f2c1a9e0b7d3c6a5e8f1b2d4c6e8a0b2d4f6a8c0e2b4d6f8a0c2e4b6d8f0a2c";
    finding.evidence = {LocalizedText{"evidence.node.packageJson", {folder}}};
    finding.targets = {Target{TargetKind::path, folder + "/node_modules", std::nullopt, std::nullopt}};
    const auto model = makeModel(std::vector{finding});
    const auto view = inspect(*model, "n");

    const app::OutsideTextLabel* evidence = nullptr;
    for (const auto* reason : view->findChildren<app::OutsideTextLabel*>(QStringLiteral("reason"))) {
        // Shown from the home, as every path is.
        if (reason->text().contains(QStringLiteral("~/Code/") + QString(120, u'p'))) {
            evidence = reason;
        }
    }
    ASSERT_NE(evidence, nullptr);
    const int lineHeight = evidence->fontMetrics().lineSpacing();
    EXPECT_LE(evidence->width(), 340);
    EXPECT_GE(evidence->lineCount(), 3);
    // Every line is in its place: as high as the lines it takes.
    EXPECT_GE(evidence->height(), evidence->lineCount() * lineHeight - 1);
    EXPECT_EQ(evidence->shownText(), evidence->text());

    for (const char* name : {"detailTechnicalName", "detailPath"}) {
        auto* label = view->findChild<app::OutsideTextLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->focusPolicy(), Qt::StrongFocus) << name;
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(label, &menuEvent);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << name;
        QStringList texts;
        for (const QAction* action : menu->actions()) {
            texts << action->text();
        }
        EXPECT_EQ(texts, (QStringList{app::L10n::text(QStringLiteral("action.copy")),
                                      app::L10n::text(QStringLiteral("action.selectAll"))}))
            << name;
        menu->close();
    }
}

// A finding's texts come from file names, tool output and stored sessions; one long word of them takes a
// text layout far longer than its length. Each is cut to its kind's length before any label lays it out,
// keeping its start.
TEST_F(InspectorNamesTest, OutsizedTextsAreCutBeforeTheyAreLaidOut) {
    const std::string folder = env.home + "/code/" + outsized("project-");
    Finding finding = sampleFinding("o");
    finding.title = LocalizedText{outsized("title-"), {}};
    finding.technicalName = outsized("name-");
    finding.targets = {Target{TargetKind::path, folder + "/node_modules", std::nullopt, std::nullopt}};
    finding.protection = ProtectionState::usageUncertain;
    finding.protectionReason = LocalizedText{outsized("protection-"), {}};
    finding.consequence = LocalizedText{outsized("consequence-"), {}};
    finding.reuse = LocalizedText{outsized("reuse-"), {}};
    finding.evidence = {LocalizedText{"evidence.node.packageJson", {folder}}};
    finding.uncertainty = {LocalizedText{outsized("uncertain-"), {}}};
    finding.details = {DetailRow{LocalizedText{outsized("label-"), {}}, outsized("value-")}};
    finding.size.notes = {LocalizedText{outsized("note-"), {}}};
    const auto model = makeModel(std::vector{finding});
    const auto view = inspect(*model, "o");
    view->technicalDetails().show();
    settle();

    const auto named = [&](const char* name) {
        const auto* label = view->findChild<app::OutsideTextLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("none");
    };
    EXPECT_TRUE(isCut(named("detailTitle"), QStringLiteral("title-"), app::kNameCharacters));
    EXPECT_TRUE(isCut(named("detailTechnicalName"), QStringLiteral("name-"), app::kNameCharacters));
    EXPECT_TRUE(isCut(named("detailRow"), QStringLiteral("value-"), app::kValueCharacters));
    EXPECT_TRUE(isCut(named("detailPath"), QStringLiteral("~/code/project-"), app::kValueCharacters));
    auto* path = view->findChild<app::OutsideTextLabel*>(QStringLiteral("detailPath"));
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(
        isCut(path->toolTip(), QString::fromStdString(env.home + "/code/project-"), app::kValueCharacters));
    // The evidence line, up to where its folder's name starts.
    const QString evidence = QString::fromStdString(
        Localizer::shared().string(LocalizedText{"evidence.node.packageJson", {"~/code/project-"}}));
    const QString evidenceStart = evidence.left(evidence.indexOf(QStringLiteral("project-")) + 8);
    QStringList reasons;
    for (const auto* reason : view->findChildren<app::OutsideTextLabel*>(QStringLiteral("reason"))) {
        reasons << reason->text();
    }
    EXPECT_TRUE(std::any_of(reasons.begin(), reasons.end(), [&](const QString& reason) {
        return isCut(reason, evidenceStart, app::kLineCharacters);
    })) << evidenceStart.toStdString();
    // The rest are lines: the protection, the consequence, the reuse, the uncertainty, the row's label, the
    // note.
    QStringList texts;
    for (const auto* label : view->findChildren<app::OutsideTextLabel*>()) {
        texts << label->text();
    }
    for (const char* start : {"protection-", "consequence-", "reuse-", "uncertain-", "label-", "note-"}) {
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QString& text) {
            return isCut(text, QString::fromLatin1(start), app::kLineCharacters);
        })) << start;
    }
}

// The title is one paragraph: a line break, a tab or a line separator in a name shows as U+FFFD, so
// 50,000 line breaks make no empty lines.
TEST_F(InspectorNamesTest, TheTitleIsOneParagraph) {
    struct Case {
        const char* name;
        std::string title;
        QString shownStart;
        int mostLines;
    };
    const std::vector<Case> cases{
        {"line break and tab", "two\nlines\tend", QStringLiteral("two\uFFFDlines\uFFFDend"), 1},
        {"line separator", "two\u2028lines", QStringLiteral("two\uFFFDlines"), 1},
        // Cut as a name to 1,000 characters, which wrap like any other name of that length: some 70 lines
        // at this width, not 1,000.
        {"50,000 line breaks", "a" + std::string(50'000, '\n') + "b", QStringLiteral("a\uFFFD\uFFFD"), 100},
    };
    for (const Case& test : cases) {
        Finding finding = sampleFinding("t");
        finding.title = LocalizedText{test.title, {}};
        const auto model = makeModel(std::vector{finding});
        const auto view = inspect(*model, "t");
        auto* title = view->findChild<app::OutsideTextLabel*>(QStringLiteral("detailTitle"));
        ASSERT_NE(title, nullptr) << test.name;
        EXPECT_TRUE(title->text().startsWith(test.shownStart)) << test.name;
        EXPECT_FALSE(title->text().contains(QLatin1Char('\n'))) << test.name;
        EXPECT_LE(title->lineCount(), test.mostLines) << test.name;
        EXPECT_LE(title->height(), test.mostLines * title->fontMetrics().lineSpacing() + 2) << test.name;
    }
}

// The technical name, the rule and the source are one line each, as the title and the path are: a line
// break, a tab, a line or paragraph separator, DEL and a C1 control show as U+FFFD, so a name of 2,000
// lines draws no more lines than any name of its length. A copy of the whole technical name gives it as
// the tools name it: not cut, its bidirectional controls kept, only its control characters as U+FFFD.
TEST_F(InspectorNamesTest, TheTechnicalNameRuleAndSourceAreOneLineAndTheNameCopiesWhole) {
    const std::string chain = emojiChain();
    struct Case {
        const char* what;
        std::string name;
        QString shownStart;
        QString copied;
        int mostLines;
    };
    const std::vector<Case> cases{
        {"line break and tab", "two\nlines\tend", QStringLiteral("two\uFFFDlines\uFFFDend"),
         QStringLiteral("two\uFFFDlines\uFFFDend"), 1},
        {"separators", "a\u2028b\u2029c", QStringLiteral("a\uFFFDb\uFFFDc"),
         QStringLiteral("a\uFFFDb\uFFFDc"), 1},
        {"DEL and C1",
         "a\x7F"
         "b\u0085c\u009B",
         QStringLiteral("a\uFFFDb\uFFFDc\uFFFD"), QStringLiteral("a\uFFFDb\uFFFDc\uFFFD"), 1},
        {"2,000 lines", repeated("x\u2028", 2000), QStringLiteral("x\uFFFDx\uFFFD"),
         QString::fromStdString(repeated("x\uFFFD", 2000)), 100},
        {"31 joined emoji and an override", chain + "\u202Egpj.exe", QString::fromStdString(chain).left(2),
         QString::fromStdString(chain + "\u202Egpj.exe"), 3},
    };
    for (const Case& test : cases) {
        Finding finding = sampleFinding("n");
        finding.technicalName = test.name;
        finding.ruleID = "rule\none";
        finding.adapterID = "adapter\tone";
        const auto model = makeModel(std::vector{finding});
        const auto view = inspect(*model, "n");
        auto* name = view->findChild<app::OutsideTextLabel*>(QStringLiteral("detailTechnicalName"));
        ASSERT_NE(name, nullptr) << test.what;
        EXPECT_TRUE(name->text().startsWith(test.shownStart)) << test.what;
        EXPECT_EQ(app::oneLine(name->text()), name->text()) << test.what;
        EXPECT_FALSE(name->text().contains(QChar(0x202E))) << test.what;
        EXPECT_LE(name->lineCount(), test.mostLines) << test.what;
        name->selectAll();
        QTest::keyClick(name, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), test.copied) << test.what;

        view->technicalDetails().show();
        settle();
        for (const auto& [row, shown] : {std::pair{"detailRule", QStringLiteral("rule\uFFFDone v1")},
                                         std::pair{"detailSource", QStringLiteral("adapter\uFFFDone")}}) {
            auto* label = view->findChild<app::OutsideTextLabel*>(QString::fromLatin1(row));
            ASSERT_NE(label, nullptr) << row;
            EXPECT_EQ(label->text(), shown) << test.what << " " << row;
        }
    }
}

// A stored finding may hold any number of evidence lines, doubts and detail rows, and the inspector builds
// a label for each line it shows: it shows the first lines of each kind and says how many more there are.
TEST_F(InspectorNamesTest, EachKindOfLineShowsItsFirstLinesAndHowManyMoreThereAre) {
    constexpr int kEach = 2000;
    Finding finding = sampleFinding("m");
    for (int n = 0; n < kEach; ++n) {
        const std::string number = std::to_string(n);
        finding.evidence.push_back(LocalizedText{"evidence " + number, {}});
        finding.uncertainty.push_back(LocalizedText{"doubt " + number, {}});
        finding.details.push_back(DetailRow{LocalizedText{"label " + number, {}}, "value " + number});
    }
    const auto model = makeModel(std::vector{finding});
    const auto view = inspect(*model, "m");
    view->technicalDetails().show();
    settle();

    const auto shownStartingWith = [&](const QString& start) {
        QStringList shown;
        for (const auto* label : view->findChildren<app::OutsideTextLabel*>()) {
            if (label->text().startsWith(start)) {
                shown << label->text();
            }
        }
        return shown;
    };
    const int lines = static_cast<int>(app::FindingDetailView::kShownLines);
    for (const char* start : {"evidence ", "doubt ", "label ", "value "}) {
        const QStringList shown = shownStartingWith(QString::fromLatin1(start));
        ASSERT_EQ(shown.size(), lines) << start;
        EXPECT_EQ(shown.front(), QString::fromLatin1(start) + QLatin1Char('0')) << start;
        EXPECT_EQ(shown.back(), QString::fromLatin1(start) + QString::number(lines - 1)) << start;
    }
    for (const char* name : {"moreReasons", "moreUncertainty", "moreDetails"}) {
        const auto* more = view->findChild<app::OutsideTextLabel*>(QString::fromLatin1(name));
        ASSERT_NE(more, nullptr) << name;
        EXPECT_EQ(more->text(), app::L10n::plural(QStringLiteral("detail.more"), kEach - lines)) << name;
    }
    // The reasons after the evidence still show, the last of them the note on age.
    const auto reasons = view->findChildren<app::OutsideTextLabel*>(QStringLiteral("reason"));
    ASSERT_FALSE(reasons.isEmpty());
    EXPECT_EQ(reasons.back()->text(),
              QString::fromStdString(Localizer::shared().string(LocalizedText{"reason.ageIsWeak", {}})));

    // With no more lines than it shows, there is no such line.
    Finding few = sampleFinding("f");
    few.evidence = {LocalizedText{"evidence 0", {}}};
    few.uncertainty = {LocalizedText{"doubt 0", {}}};
    const auto fewModel = makeModel(std::vector{few});
    const auto fewView = inspect(*fewModel, "f");
    for (const char* name : {"moreReasons", "moreUncertainty", "moreDetails"}) {
        EXPECT_EQ(fewView->findChild<app::OutsideTextLabel*>(QString::fromLatin1(name)), nullptr) << name;
    }
}

// A letter with a stack of 100,000 combining marks shows with 30 of them and a "…" for the rest, in each
// of the inspector's names and values.
TEST_F(InspectorNamesTest, ALetterWithThousandsOfMarksShowsThirtyOfThem) {
    const std::string zalgo = stackedMarks("z");
    Finding finding = sampleFinding("z");
    finding.title = LocalizedText{zalgo, {}};
    finding.technicalName = zalgo;
    finding.uncertainty = {LocalizedText{zalgo, {}}};
    finding.details = {DetailRow{LocalizedText{"detail.version", {}}, zalgo}};
    const auto model = makeModel(std::vector{finding});
    const auto view = inspect(*model, "z");
    view->technicalDetails().show();
    settle();

    const QString shown = QLatin1Char('z') + QString(30, QChar(0x0301)) + QStringLiteral("\u2026");
    for (const char* name : {"detailTitle", "detailTechnicalName", "detailRow"}) {
        const auto* label = view->findChild<app::OutsideTextLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text().size(), shown.size()) << name;
        EXPECT_TRUE(label->text() == shown) << name;
    }
}

// Tab reaches a selectable text, and the text shows that it holds the focus, on a light and a dark page.
TEST_F(InspectorNamesTest, ASelectableTextShowsTheFocusWhenTabReachesIt) {
    for (const auto scheme : {app::ColorScheme::light, app::ColorScheme::dark}) {
        applyLook({AppLanguage::en, scheme});
        const auto model = makeModel(std::vector{sampleFinding("f")});
        const auto view = inspect(*model, "f");
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        auto* name = view->findChild<app::OutsideTextLabel*>(QStringLiteral("detailTechnicalName"));
        ASSERT_NE(name, nullptr);
        // Just outside the text's left edge: the ring takes no room from the text.
        const QPoint edge(-2, name->height() / 2);
        const QColor unfocused = drawnColor(*name, edge);

        for (int step = 0; step < 10 && QApplication::focusWidget() != name; ++step) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : view.get(),
                            Qt::Key_Tab);
        }
        ASSERT_EQ(QApplication::focusWidget(), name);
        EXPECT_GE(contrastRatio(drawnColor(*name, edge), unfocused), 3.0) << static_cast<int>(scheme);

        // Gone when the focus moves on.
        QTest::keyClick(name, Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), name);
        EXPECT_EQ(drawnColor(*name, edge), unfocused) << static_cast<int>(scheme);
    }
    applyLook({});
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
