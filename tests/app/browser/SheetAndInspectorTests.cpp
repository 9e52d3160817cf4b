// The category sheet (first pick, preview, close) and the inspector's actions: unlock behind the
// confirmation, protect, the active-project switch, add and deselect, reveal.

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <variant>

#include "app/browser/CategorySheet.hpp"
#include "app/browser/FindingDetailView.hpp"
#include "app/browser/FindingList.hpp"
#include "app/browser/FindingListModel.hpp"
#include "app/browser/ManualCleanupSection.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/OutsideTextLabel.hpp"
#include "tests/app/browser/support/BrowserFixture.hpp"
#include "tests/app/support/views/Looks.hpp"
#include "tests/app/support/views/QtPrinters.hpp"
#include "tests/app/support/views/Screenshots.hpp"

namespace tovra::test {
namespace {

// Adds nothing to BrowserFixture, so each test gets the fake environment, the answering confirmer
// and the recording file viewer through browserEnvironment().
class SheetTest : public BrowserFixture {};

TEST_F(SheetTest, TheFirstFindingIsPickedAndAClickPicksAnother) {
    // Two findings belong to the sheet's category and one does not, so the list must hold exactly
    // two rows; n1 sits in row 0 and n2 in row 1, which the clicks below rely on.
    const auto model = makeModel(std::vector{sampleFinding("n1", FindingCategory::nodeModules, 900),
                                             sampleFinding("n2", FindingCategory::nodeModules, 100),
                                             sampleFinding("other", FindingCategory::appCache)});
    // Counts calls of the sheet's close callback; neither a pick nor a checkbox click may close
    // the sheet, so it must still be 0 at the end.
    int dismissed = 0;
    app::CategorySheet sheet(
        *model, FindingCategory::nodeModules, [&] { ++dismissed; }, browserEnvironment());
    sheet.show();
    settle();
    EXPECT_GE(sheet.minimumWidth(), 900);
    EXPECT_GE(sheet.minimumHeight(), 580);
    EXPECT_EQ(sheet.list().listModel().rowCount(), 2);
    // With no click yet, the sheet picks the row at index 0 on its own, and the detail pane shows
    // a FindingDetailView for that same finding.
    EXPECT_EQ(sheet.pickedID(), "n1");
    auto* detail = sheet.detailPane().findChild<app::FindingDetailView*>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->finding().id, "n1");
    // Nothing is selected yet, so there is nothing to preview and no footer to show.
    EXPECT_FALSE(sheet.previewButton().isEnabled());
    EXPECT_FALSE(sheet.footerLabel().isVisible());

    // A click in the middle of row 1's rectangle lands on the row body, not its checkbox: it moves
    // the pick but must leave the selection empty.
    const QRect second = sheet.list().visualRect(sheet.list().listModel().index(1));
    click(sheet.list().viewport(), second.center());
    settle();
    EXPECT_EQ(sheet.pickedID(), "n2");
    EXPECT_TRUE(model->selection().empty());
    // A checkbox click selects without picking.
    click(sheet.list().viewport(),
          sheet.list()
              .rowDelegate()
              .checkboxRect(sheet.list().visualRect(sheet.list().listModel().index(0)))
              .center());
    // The checkbox of row 0 now selects n1 while the pick stays on n2, so picking and selecting
    // are independent; a non-empty selection enables preview and shows the footer.
    settle();
    EXPECT_EQ(sheet.pickedID(), "n2");
    EXPECT_EQ(model->selection(), (app::FindingIDs{"n1"}));
    EXPECT_TRUE(sheet.previewButton().isEnabled());
    EXPECT_TRUE(sheet.footerLabel().isVisible());
    EXPECT_EQ(dismissed, 0);
}

// No sample finding is a docker image, so the sheet opens on an empty category: nothing is picked
// and the detail pane holds the "unavailable" placeholder.
TEST_F(SheetTest, AnEmptyCategoryShowsThePlaceholder) {
    const auto model = makeModel(std::vector{sampleFinding("a")});
    app::CategorySheet sheet(
        *model, FindingCategory::dockerImage, [] {}, browserEnvironment());
    sheet.show();
    settle();
    EXPECT_EQ(sheet.pickedID(), std::nullopt);
    // The expected size is built from a zero-byte sample finding, so the test matches whatever
    // sizeText prints for zero rather than a fixed string.
    EXPECT_EQ(sheet.summaryLabel().text(),
              app::L10n::plural(QStringLiteral("summary.items"), 0) + QStringLiteral(" · ") +
                  app::L10n::sizeText(sampleFinding("x", FindingCategory::nodeModules, 0).size));
    EXPECT_NE(sheet.detailPane().findChild<QWidget*>(QStringLiteral("unavailable")), nullptr);
}

TEST_F(SheetTest, APickedFindingThatLeftTheSessionShowsThePlaceholder) {
    const auto model = makeModel(std::vector{sampleFinding("n1"), sampleFinding("n2")});
    app::CategorySheet sheet(
        *model, FindingCategory::nodeModules, [] {}, browserEnvironment());
    sheet.show();
    settle();
    ASSERT_EQ(sheet.pickedID(), "n1");
    // A new scan no longer finds the picked finding.
    env.scans->prepareSession(sampleSession({sampleFinding("n2")}));
    env.scans->finishAtOnce(true);
    model->startScan();
    ASSERT_TRUE(waitFor(*model, &app::AppModel::sessionChanged));
    settle();
    // The pick is kept even though n1 left the session; the list shrinks to one row and the detail
    // view is replaced by the visible placeholder.
    EXPECT_EQ(sheet.pickedID(), "n1");
    EXPECT_EQ(sheet.list().listModel().rowCount(), 1);
    EXPECT_EQ(sheet.detailPane().findChild<app::FindingDetailView*>(), nullptr);
    auto* placeholder = sheet.detailPane().findChild<QWidget*>(QStringLiteral("unavailable"));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(placeholder->isVisible());
}

// The selection already holds "other" from another category before the sheet opens, and n1 is
// checked inside the sheet; the plan must cover both.
TEST_F(SheetTest, PreviewClosesFirstAndPlansTheWholeSelectionOneTurnLater) {
    const auto model =
        makeModel(std::vector{sampleFinding("n1"), sampleFinding("other", FindingCategory::appCache)});
    model->setSelection({sampleFinding("other", FindingCategory::appCache)}, true);
    int dismissed = 0;
    // Held in a unique_ptr so the sheet can be destroyed before the event loop turns, which shows
    // the deferred plan does not need the sheet alive.
    auto sheet = std::make_unique<app::CategorySheet>(
        *model, FindingCategory::nodeModules, [&] { ++dismissed; }, browserEnvironment());
    sheet->show();
    settle();
    click(sheet->list().viewport(),
          sheet->list()
              .rowDelegate()
              .checkboxRect(sheet->list().visualRect(sheet->list().listModel().index(0)))
              .center());
    ASSERT_TRUE(sheet->previewButton().isEnabled());
    sheet->previewButton().click();
    // The click closes the sheet at once while the model is still in ExecutionNone: the plan is
    // built one event-loop turn later, not inside the click.
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(std::holds_alternative<app::ExecutionNone>(model->execution()));
    sheet.reset();
    QCoreApplication::processEvents();
    const auto* reviewing = std::get_if<app::ExecutionReviewing>(&model->execution());
    ASSERT_NE(reviewing, nullptr);
    std::set<std::string> planned;
    for (const auto& item : reviewing->plan.items) {
        planned.insert(item.findingID);
    }
    // Plan items are gathered into a set so the check ignores their order and only asks that each
    // selected finding, from either category, is planned.
    EXPECT_EQ(planned, (std::set<std::string>{"n1", "other"}));
}

// The sheet is never shown; the click only schedules the plan, and buildPlan then runs first,
// standing in for a cleanup that started meanwhile.
TEST_F(SheetTest, ThePlanIsNotBuiltWhenACleanupStartedMeanwhile) {
    const auto model = makeModel(std::vector{sampleFinding("n1")});
    model->setSelection({sampleFinding("n1")}, true);
    app::CategorySheet sheet(
        *model, FindingCategory::nodeModules, [] {}, browserEnvironment());
    sheet.previewButton().click();
    model->buildPlan();
    const auto before = model->execution();
    QCoreApplication::processEvents();
    // Once the deferred work runs, the execution must equal the snapshot taken after buildPlan, so
    // the scheduled plan does not replace state that already changed.
    EXPECT_EQ(model->execution(), before);
}

TEST_F(SheetTest, ReturnNeverAddsOrRemovesThePickedFindingWhereverTheFocusIs) {
    // In a dialog, as the sheet is shown: Return goes to the dialog's default.
    const auto sheetIn = [this](QDialog& dialog, app::AppModel& model) {
        auto* layout = new QVBoxLayout(&dialog);
        auto* sheet = new app::CategorySheet(
            model, FindingCategory::nodeModules, [] {}, browserEnvironment(), &dialog);
        layout->addWidget(sheet);
        dialog.show();
        settle();
        return sheet;
    };
    // Every place focus can land: the list, plus each visible, enabled button in the dialog whose
    // focus policy includes the Tab bit.
    const auto targets = [](QDialog& dialog, app::CategorySheet& sheet) {
        QList<QWidget*> reachable{&sheet.list()};
        for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
            if (button->isVisible() && button->isEnabled() && (button->focusPolicy() & Qt::TabFocus)) {
                reachable.append(button);
            }
        }
        return reachable;
    };
    for (const bool selected : {false, true}) {
        // The first pass, in its own scope, only counts the targets; its model and dialog are
        // destroyed before the loop rebuilds them per target.
        qsizetype count = 0;
        {
            const auto model = makeModel(std::vector{sampleFinding("n1"), sampleFinding("n2")});
            QDialog dialog;
            count = targets(dialog, *sheetIn(dialog, *model)).size();
        }
        for (qsizetype index = 0; index < count; ++index) {
            // A fresh model and dialog for each target, so every Return press starts from the same
            // selection, with or without n1 selected.
            const auto model = makeModel(std::vector{sampleFinding("n1"), sampleFinding("n2")});
            if (selected) {
                model->setSelection({sampleFinding("n1")}, true);
            }
            const app::FindingIDs before = model->selection();
            QDialog dialog;
            app::CategorySheet* sheet = sheetIn(dialog, *model);
            ASSERT_EQ(sheet->pickedID(), "n1");
            auto* detail = sheet->detailPane().findChild<app::FindingDetailView*>();
            ASSERT_NE(detail, nullptr);
            // The add button is visible, so there is a control Return could wrongly trigger;
            // without this the test could pass vacuously.
            ASSERT_TRUE(detail->addButton().isVisible());
            QWidget* target = targets(dialog, *sheet).at(index);
            // Names the case in failure messages: whether n1 was selected, plus the class and
            // object name of the focused widget.
            const std::string where = std::string(selected ? "selected" : "not selected") + ", focus on " +
                                      target->metaObject()->className() + " " +
                                      target->objectName().toStdString();
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Return);
            settle();
            // Whatever holds focus, Return must leave the selection exactly as it was before the
            // key press.
            EXPECT_EQ(model->selection(), before) << where;
        }
    }
}

// Inspector tests build a FindingDetailView straight from the model, without a sheet around it.
class InspectorTest : public BrowserFixture {
protected:
    // Dereferences model.finding(id), so the id must be in the session; the view is sized, shown
    // and settled, and the caller owns it.
    std::unique_ptr<app::FindingDetailView> inspect(app::AppModel& model, const std::string& id) {
        auto view = std::make_unique<app::FindingDetailView>(model, *model.finding(id), browserEnvironment());
        view->resize(380, 800);
        view->show();
        settle();
        return view;
    }
};

TEST_F(InspectorTest, UnlockAsksFirstAndOnlyAYesUnlocks) {
    // An analysis-only finding whose rule allows trashing by hand: the manual section offers an
    // unlock and the add button stays hidden.
    const auto model = makeModel(std::vector{analysisOnlyFinding("x")});
    const auto view = inspect(*model, "x");
    EXPECT_EQ(view->manualSection().shownState(), app::ManualState::unlockOffered);
    EXPECT_FALSE(view->addButton().isVisible());
    auto* unlock = view->findChild<QPushButton*>(QStringLiteral("manualUnlock"));
    ASSERT_NE(unlock, nullptr);

    // With a No answer the confirmer records the question but never calls back, so no override is
    // stored and nothing is selected.
    confirmer.answer = false;
    unlock->click();
    settle();
    ASSERT_EQ(confirmer.asked.size(), 1U);
    // The title is formatted with the finding's id, and the message only has to end with the
    // confirmation body.
    EXPECT_EQ(confirmer.asked[0].title,
              app::L10n::format(QStringLiteral("manual.unlock.confirmTitle"), {QStringLiteral("x")}));
    EXPECT_TRUE(
        confirmer.asked[0].message.endsWith(app::L10n::text(QStringLiteral("manual.unlock.confirmBody"))));
    EXPECT_TRUE(model->manualOverrides().empty());
    EXPECT_TRUE(model->selection().empty());

    // A Yes runs the callback: the finding gets a manual override and is selected in the same
    // step, the unlock button is removed and the add button reads as deselect.
    confirmer.answer = true;
    unlock->click();
    settle();
    EXPECT_EQ(model->manualOverrides(), (app::FindingIDs{"x"}));
    EXPECT_EQ(model->selection(), (app::FindingIDs{"x"}));
    EXPECT_EQ(view->manualSection().shownState(), app::ManualState::unlocked);
    EXPECT_EQ(view->findChild<QPushButton*>(QStringLiteral("manualUnlock")), nullptr);
    EXPECT_TRUE(view->addButton().isVisible());
    EXPECT_EQ(view->addButton().text(), app::L10n::text(QStringLiteral("action.deselect")));
}

// On the inspector's Base background a label paints with the Text role: the orange is read from what
// is drawn, there and on a plain window, in both schemes.
TEST_F(InspectorTest, TheUnlockedLineIsOrangeInsideTheInspectorToo) {
    const auto model = makeModel(std::vector{analysisOnlyFinding("x")});
    // Unlocks through the model directly, so no confirmation is involved and the section starts in
    // the unlocked state.
    model->unlockManualCleanup(*model->finding("x"));
    for (const auto scheme : {app::ColorScheme::light, app::ColorScheme::dark}) {
        applyLook({AppLanguage::en, scheme});
        for (const bool inInspector : {false, true}) {
            const std::string where =
                std::string(storedText(scheme)) + (inInspector ? " in the inspector" : " on a window");
            // A new host for each scheme and background; the view is its child, so it is destroyed
            // with the host at the end of each pass.
            QWidget host;
            if (inInspector) {
                useInspectorBackground(host);
            }
            auto* column = new QVBoxLayout(&host);
            auto* view =
                new app::FindingDetailView(*model, *model->finding("x"), browserEnvironment(), &host);
            column->addWidget(view);
            host.resize(380, 800);
            host.show();
            // Waits until the window is exposed so drawsColor reads pixels that were really
            // painted.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
            ASSERT_EQ(view->manualSection().shownState(), app::ManualState::unlocked) << where;
            auto* line = view->manualSection().findChild<QWidget*>(QStringLiteral("manualText"));
            ASSERT_NE(line, nullptr) << where;

            EXPECT_TRUE(drawsColor(*line, app::tintColor(app::NamedTint::orange))) << where;
        }
    }
    // Resets the look so later tests do not inherit the dark scheme left by the last pass.
    applyLook({});
}

TEST_F(InspectorTest, BlockedTextFollowsTheProtection) {
    Finding protectedByUser = analysisOnlyFinding("x");
    // A usageUncertain protection turns the manual section to blocked, and its body text comes
    // from the key for that protection.
    protectedByUser.protection = ProtectionState::usageUncertain;
    const auto model = makeModel(std::vector{protectedByUser});
    const auto view = inspect(*model, "x");
    EXPECT_EQ(view->manualSection().shownState(), app::ManualState::blocked);
    auto* body = view->findChild<QLabel*>(QStringLiteral("manualBody"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->text(), app::L10n::text(QStringLiteral("manual.blocked.usageUncertain")));
}

TEST_F(InspectorTest, ProtectingASelectedFindingDeselectsItAndStoresItsTarget) {
    Finding owned = sampleFinding("p");
    // Owner and owner path give the protect menu its three actions; the finding is selected before
    // the inspector opens.
    owned.owner = "app";
    owned.ownerPath = "/work/app";
    const auto model = makeModel(std::vector{owned});
    model->toggleSelection(owned);
    const auto view = inspect(*model, "p");
    QMenu* menu = view->protectButton().menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 3);
    // Protecting the target deselects the finding and stores one target entry whose value is its
    // primary path with a "path:" prefix; the finding is then marked user-protected.
    menu->findChild<QAction*>(QStringLiteral("protectTarget"))->trigger();
    settle();
    EXPECT_TRUE(model->selection().empty());
    ASSERT_EQ(model->settings().protectedEntries.size(), 1U);
    EXPECT_EQ(model->settings().protectedEntries[0].kind, ProtectedEntry::Kind::target);
    EXPECT_EQ(model->settings().protectedEntries[0].value, "path:/home/user/p");
    EXPECT_EQ(model->finding("p")->protection, ProtectionState::userProtected);
}

TEST_F(InspectorTest, TheActiveProjectSwitchTogglesOncePerClick) {
    Finding owned = sampleFinding("p");
    owned.ownerPath = "/work/app";
    const auto model = makeModel(std::vector{owned});
    const auto view = inspect(*model, "p");
    auto* box = view->findChild<QCheckBox*>(QStringLiteral("activeProject"));
    ASSERT_NE(box, nullptr);
    // Saves of the settings file are counted from here, so the final check proves one save per
    // click.
    const int savesBefore = env.counts->savesOf(app::AppStores::kSettingsFileName);
    box->click();
    settle();
    // The first click adds the finding's owner path as an active project and checks the box; the
    // second removes it again.
    EXPECT_EQ(model->settings().activeProjects, (std::vector<std::string>{"/work/app"}));
    EXPECT_TRUE(box->isChecked());
    box->click();
    settle();
    EXPECT_TRUE(model->settings().activeProjects.empty());
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(env.counts->savesOf(app::AppStores::kSettingsFileName), savesBefore + 2);
}

TEST_F(InspectorTest, RevealShowsThePrimaryPathAndAFindingWithoutPathHasNoReveal) {
    // A docker image target has no path, only an id, so its inspector must show neither a reveal
    // button nor a path line.
    Finding image = sampleFinding("img", FindingCategory::dockerImage);
    image.operation = OperationKind::dockerImageRemove;
    image.targets = {Target{TargetKind::dockerImage, std::nullopt, std::nullopt, "sha256:abc"}};
    const auto model = makeModel(std::vector{sampleFinding("a"), image});
    const auto view = inspect(*model, "a");
    auto* reveal = view->findChild<QToolButton*>(QStringLiteral("reveal"));
    ASSERT_NE(reveal, nullptr);
    reveal->click();
    // Reveal passes the sample finding's primary path to the file viewer, which only records it.
    EXPECT_EQ(fileViewer.revealed, (std::vector<std::string>{"/home/user/a"}));
    const auto imageView = inspect(*model, "img");
    EXPECT_EQ(imageView->findChild<QToolButton*>(QStringLiteral("reveal")), nullptr);
    EXPECT_EQ(imageView->findChild<QWidget*>(QStringLiteral("detailPath")), nullptr);
}

TEST_F(InspectorTest, SectionsAndDetails) {
    Finding finding = sampleFinding("a");
    // Rule version 3 shows as "<rule> v3"; an inUse protection shows its banner but no protection
    // pill, and technical details start hidden.
    finding.ruleVersion = 3;
    finding.protection = ProtectionState::inUse;
    finding.protectionReason = LocalizedText{"usage.inUse", {"code"}};
    finding.title = LocalizedText{"<b>bold</b>\nname", {}};
    finding.targets = {Target{TargetKind::path, env.home + "/proj/node_modules", std::nullopt, std::nullopt}};
    const auto model = makeModel(std::vector{finding});
    const auto view = inspect(*model, "a");
    EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("protectionBanner")), nullptr);
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("uncertaintySection")), nullptr);
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("pill.protection.inUse")), nullptr);
    EXPECT_FALSE(view->technicalDetails().isVisible());
    EXPECT_EQ(view->findChild<app::OutsideTextLabel*>(QStringLiteral("detailRule"))->text(),
              QStringLiteral("test.rule v3"));
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("detailReclaimable"))->text(), QStringLiteral("—"));
    auto* title = view->findChild<app::OutsideTextLabel*>(QStringLiteral("detailTitle"));
    // The title's markup stays literal and its newline is replaced with U+FFFD, so the title stays
    // on one line.
    EXPECT_EQ(title->text(), QStringLiteral("<b>bold</b>\uFFFDname"));
    auto* path = view->findChild<QWidget*>(QStringLiteral("detailPath"));
    ASSERT_NE(path, nullptr);
    // The accessible name shortens the home folder to "~", while the tooltip keeps the full path.
    EXPECT_EQ(path->accessibleName(), QStringLiteral("~/proj/node_modules"));
    EXPECT_EQ(path->toolTip(), QString::fromStdString(env.home + "/proj/node_modules"));
    EXPECT_EQ(&view->analysisSlot(), view->findChild<QWidget*>(QStringLiteral("analysisSlot")));
}

TEST_F(InspectorTest, HostileNamesStayTextAndNeverWidenThePane) {
    // Markup, a newline, a right-to-left override and 4,000 characters, used for the title,
    // technical name, owner and path at once.
    const std::string longName = "<a href='x'>link</a>\n\u202E" + std::string(4'000, 'w');
    Finding finding = sampleFinding("h");
    finding.title = LocalizedText{longName, {}};
    finding.technicalName = longName;
    finding.owner = longName;
    finding.targets = {Target{TargetKind::path, "/tmp/" + longName, std::nullopt, std::nullopt}};
    const auto model = makeModel(std::vector{finding});
    const auto view = inspect(*model, "h");
    // None of the long texts may push the view's minimum width past 400.
    EXPECT_LT(view->minimumSizeHint().width(), 400);
    // The path takes its two lines and loses its middle.
    auto* path = view->findChild<app::OutsideTextLabel*>(QStringLiteral("detailPath"));
    ASSERT_NE(path, nullptr);
    // At most two lines plus two pixels tall, with an ellipsis standing for the cut middle.
    EXPECT_LE(path->height(), 2 * path->fontMetrics().lineSpacing() + 2);
    EXPECT_TRUE(path->shownText().contains(QStringLiteral("…")));
    for (const QLabel* label : view->findChildren<QLabel*>()) {
        // Symbols are pixmap labels without text.
        if (!label->text().isEmpty()) {
            // Every label with text must be plain text, so the link markup is shown and never
            // rendered; only its first 40 characters go into the message.
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().left(40).toStdString();
        }
    }
    // grab() paints the whole view; a null pixmap would mean painting these texts failed.
    EXPECT_FALSE(view->grab().isNull());

    // The row draws it on one line, elided.
    app::FindingList list(
        *model, {.showIcon = true, .focusOnClick = true, .dividerInset = 60, .dividerAboveFirst = false},
        false);
    // The list model takes a shared, read-only snapshot of the visible findings together with refs
    // into it, so the snapshot must outlive the refs.
    const auto snapshot = std::make_shared<const std::vector<Finding>>(model->visibleFindings());
    list.listModel().setFindings(snapshot, app::refsOf(*snapshot));
    list.resize(500, 200);
    list.show();
    settle();
    const QString title = list.listModel().index(0).data().toString();
    // The row's text has no newline and carries the replacement character instead, so it draws on
    // one line.
    EXPECT_FALSE(title.contains(QLatin1Char('\n')));
    EXPECT_TRUE(title.contains(QChar(QChar::ReplacementCharacter)));
    EXPECT_FALSE(list.grab().isNull());
}

}  // namespace
}  // namespace tovra::test
