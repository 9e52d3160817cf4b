/*
 * Tests the update prompt and dialog against a fake update checker. A prompt bound to the model's
 * updater opens a dialog for each check outcome: it shows every outcome of a check the user asked
 * for, but a check the checker ran on its own only when a newer version turns up. The download
 * button hands the offered page to a callback. Dialogs built directly are checked for notes chosen
 * by the app language and capped in length, for dropping a non-HTTPS page, and for bodies tall
 * enough for their wrapped text. The main window's Help action is checked for following whether a
 * check can start, and for a checking dialog that the outcome replaces.
 */
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/model/Updater.hpp"
#include "app/shell/MainWindow.hpp"
#include "app/shell/OutsideTextLabel.hpp"
#include "app/shell/UpdateDialog.hpp"
#include "app/shell/UpdatePrompt.hpp"
#include "tests/app/shell/support/ShellFixture.hpp"

namespace tovra::test {
namespace {

using app::AvailableUpdate;
using app::UpdateDialog;
using Kind = app::UpdateDialog::Kind;

// Builds a 2.0.0 offer with English and Turkish notes. The default page is HTTPS, so a dialog for
// it gets a download button; a plain-HTTP url passed in gets none, as the second test shows.
AvailableUpdate offer(const char* url = "https://example.org/tovra/2.0") {
    return {QStringLiteral("2.0.0"), QUrl(QString::fromLatin1(url)), QStringLiteral("Faster scans."),
            QStringLiteral("Daha hızlı taramalar.")};
}

class UpdatePromptTest : public ShellFixture {
protected:
    /// A model whose build has an update feed, checked by `controller`.
    std::unique_ptr<app::AppModel> modelWithFeed() {
        // Must run before makeModel, because `controller` is only set when the model's environment
        // builds its update controller.
        withUpdateChecker();
        // Matches the version passed to every prompt and dialog below, so a 2.0.0 offer counts as
        // newer and an up-to-date body can name 1.2.0.
        env.info.version = QStringLiteral("1.2.0");
        return makeModel();
    }

    // Pages the download callbacks were asked to open, in order; the tests compare it with the
    // offered URL or expect it empty.
    std::vector<QUrl> opened;
};

TEST_F(UpdatePromptTest, ACheckTheUserAskedForAlwaysShowsItsOutcomeAnAutomaticOneOnlyANewerVersion) {
    const auto model = modelWithFeed();
    QWidget host;
    app::UpdatePrompt prompt(
        model->updater(), QStringLiteral("1.2.0"), [this](const QUrl& page) { opened.push_back(page); },
        host);

    // Checks the checker started by itself: nothing to say unless something newer turned up.
    controller->finishCheck(std::nullopt);
    controller->finishCheck(std::nullopt, app::UpdateFailure::unreachable);
    EXPECT_EQ(prompt.dialog(), nullptr);

    // One outcome of a check the user asked for: the finished result or failure, and the dialog
    // kind, title and exact body expected for it.
    struct Row {
        std::optional<AvailableUpdate> update;
        std::optional<app::UpdateFailure> failure;
        Kind kind;
        QString title;
        /// Absent: the body names the versions.
        std::optional<QString> body;
    };
    const Row rows[] = {
        {std::nullopt, std::nullopt, Kind::upToDate, QStringLiteral("Tovra is up to date"),
         QStringLiteral("Version 1.2.0 is the newest version.")},
        {std::nullopt, app::UpdateFailure::unreachable, Kind::failed,
         QStringLiteral("The update check failed"),
         QStringLiteral("Tovra could not reach its update feed. Check your connection and try again later.")},
        // A feed that answered but could not be trusted does not blame the connection.
        {std::nullopt, app::UpdateFailure::rejected, Kind::failed, QStringLiteral("The update check failed"),
         QStringLiteral("Tovra reached its update feed but could not trust or read its answer, so it offers "
                        "nothing. Try again later.")},
        // A feed that took the connection and then said nothing.
        {std::nullopt, app::UpdateFailure::timedOut, Kind::failed, QStringLiteral("The update check failed"),
         QStringLiteral("Tovra's update feed did not answer in time. Try again later.")},
        {offer(), std::nullopt, Kind::available, QStringLiteral("A new version of Tovra is available"),
         std::nullopt},
    };
    for (const auto& row : rows) {
        // Starting the check through the updater makes the next finish a requested one, so
        // up-to-date and failed outcomes open a dialog. The same finishes just above opened
        // nothing without it.
        model->updater().checkForUpdates();
        controller->finishCheck(row.update, row.failure);
        ASSERT_NE(prompt.dialog(), nullptr) << row.title.toStdString();
        EXPECT_EQ(prompt.dialog()->kind(), row.kind);
        EXPECT_EQ(prompt.dialog()->titleLabel().text(), row.title);
        if (row.body) {
            EXPECT_EQ(prompt.dialog()->bodyLabel().text(), *row.body);
        }
        EXPECT_TRUE(prompt.dialog()->isVisible());
        // Only the row that carries an offer may show a download button.
        EXPECT_EQ(prompt.dialog()->downloadButton() != nullptr, row.update.has_value());
    }
    // The last row's dialog is still shown here, so its body, which the row leaves open, must name
    // both the offered and the running version.
    EXPECT_TRUE(prompt.dialog()->bodyLabel().text().contains(QStringLiteral("2.0.0")));
    EXPECT_TRUE(prompt.dialog()->bodyLabel().text().contains(QStringLiteral("1.2.0")));
    // One dialog at a time.
    settle();
    // Five outcomes were shown in turn on one host, yet after the deferred deletes run a single
    // UpdateDialog remains, so each outcome replaces the dialog before it.
    EXPECT_EQ(host.findChildren<UpdateDialog*>().size(), 1);

    // An automatic check that finds a newer version says so; its button opens the page and closes.
    prompt.dialog()->close();
    // Runs the deferred delete of the closed dialog, so the automatic finish below starts from no
    // dialog.
    settle();
    controller->finishCheck(offer());
    ASSERT_NE(prompt.dialog(), nullptr);
    EXPECT_EQ(prompt.dialog()->kind(), Kind::available);
    prompt.dialog()->downloadButton()->click();
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl(QStringLiteral("https://example.org/tovra/2.0"))});
    settle();
    // After the click has opened the page exactly once and deletes have run, the prompt holds no
    // dialog.
    EXPECT_EQ(prompt.dialog(), nullptr);
}

TEST_F(UpdatePromptTest, NotesInTheAppsLanguageBoundedAndOnlyAnHttpsPageIsOffered) {
    // Under Turkish the notes label shows notesTr rather than notesEn. English is applied again
    // before the next dialogs, whose expectations assume it.
    app::L10n::apply(AppLanguage::tr);
    UpdateDialog turkish(offer(), std::nullopt, QStringLiteral("1.2.0"),
                         [this](const QUrl& page) { opened.push_back(page); });
    ASSERT_NE(turkish.notesLabel(), nullptr);
    EXPECT_EQ(turkish.notesLabel()->text(), QStringLiteral("Daha hızlı taramalar."));
    EXPECT_TRUE(turkish.notesLabel()->isSelectable());
    app::L10n::apply(AppLanguage::en);

    AvailableUpdate huge = offer();
    // 300,000 characters of notes must come out as exactly kMaxNotesCharacters in the label.
    huge.notesEn = QString(300'000, QLatin1Char('n'));
    UpdateDialog bounded(huge, std::nullopt, QStringLiteral("1.2.0"), {});
    ASSERT_NE(bounded.notesLabel(), nullptr);
    EXPECT_EQ(bounded.notesLabel()->text().size(), static_cast<qsizetype>(UpdateDialog::kMaxNotesCharacters));

    // A plain http page gets no download button, and Close becomes the default button instead.
    UpdateDialog plain(offer("http://example.org/tovra/2.0"), std::nullopt, QStringLiteral("1.2.0"), {});
    EXPECT_EQ(plain.downloadButton(), nullptr);
    EXPECT_TRUE(plain.closeButton().isDefault());

    AvailableUpdate withoutNotes = offer();
    withoutNotes.notesEn.clear();
    withoutNotes.notesTr.clear();
    // With both notes empty there is no notes label. No download button was clicked in this test,
    // so `opened` stays empty.
    EXPECT_EQ(UpdateDialog(withoutNotes, std::nullopt, QStringLiteral("1.2.0"), {}).notesLabel(), nullptr);
    EXPECT_TRUE(opened.empty());
}

TEST_F(UpdatePromptTest, AFailedChecksDialogIsAsHighAsItsWrappedTextNeeds) {
    // Every language and failure kind is shown on screen, because label heights depend on the real
    // layout of the wrapped text.
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::tr}) {
        app::L10n::apply(language);
        for (const auto failure :
             {app::UpdateFailure::unreachable, app::UpdateFailure::rejected, app::UpdateFailure::timedOut}) {
            UpdateDialog dialog(std::nullopt, failure, QStringLiteral("1.2.0"), {});
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            const app::OutsideTextLabel& body = dialog.bodyLabel();
            // The body must be at least as tall as its height for its current width, and its
            // bottom edge, mapped into the dialog, must not pass the dialog's height, so no
            // wrapped line is cut off.
            EXPECT_GE(body.height(), body.heightForWidth(body.width())) << body.text().toStdString();
            EXPECT_LE(body.mapTo(&dialog, QPoint(0, body.height())).y(), dialog.height());
        }
    }
    app::L10n::apply(AppLanguage::en);
}

TEST_F(UpdatePromptTest, TheTimedOutTextInTurkish) {
    app::L10n::apply(AppLanguage::tr);
    const UpdateDialog dialog(std::nullopt, app::UpdateFailure::timedOut, QStringLiteral("1.2.0"), {});
    EXPECT_EQ(
        dialog.bodyLabel().text(),
        QStringLiteral("Tovra'nın güncelleme kaynağı zamanında yanıt vermedi. Daha sonra yeniden deneyin."));
    app::L10n::apply(AppLanguage::en);
}

TEST_F(UpdatePromptTest, TheHelpMenuChecksWhileACheckCanStartAndShowsTheOutcome) {
    const auto model = modelWithFeed();
    app::MainWindow window(*model, [] { return false; });
    QAction* check = window.findChild<QAction*>(QStringLiteral("updateAction"));
    ASSERT_NE(check, nullptr);
    ASSERT_NE(window.updatePrompt(), nullptr);
    EXPECT_TRUE(check->isEnabled());
    // Turning the fake's first value off disables the action, and turning it on enables it again,
    // so the action follows the checker.
    controller->set(false, std::nullopt);
    EXPECT_FALSE(check->isEnabled());
    controller->set(true, std::nullopt);
    ASSERT_TRUE(check->isEnabled());

    // Triggering starts exactly one check on the fake. A checking dialog appears at once, and the
    // action stays disabled while the check runs.
    check->trigger();
    EXPECT_EQ(controller->checks, 1);
    // Until the check ends, a dialog says that it runs.
    ASSERT_NE(window.updatePrompt()->dialog(), nullptr);
    const QPointer<UpdateDialog> checking = window.updatePrompt()->dialog();
    EXPECT_EQ(checking->kind(), Kind::checking);
    EXPECT_EQ(checking->titleLabel().text(), QStringLiteral("Checking for updates…"));
    EXPECT_TRUE(checking->isVisible());
    EXPECT_FALSE(check->isEnabled());
    settle();
    // Running the event loop does not replace the checking dialog; only the finish does.
    EXPECT_EQ(window.updatePrompt()->dialog(), checking);

    controller->finishCheck(std::nullopt);
    settle();
    // The QPointer goes null once the checking dialog is deleted, which shows the outcome got a
    // new dialog rather than reusing it.
    EXPECT_EQ(checking, nullptr) << "replaced by the outcome";
    ASSERT_NE(window.updatePrompt()->dialog(), nullptr);
    EXPECT_EQ(window.updatePrompt()->dialog()->kind(), Kind::upToDate);
    EXPECT_TRUE(window.updatePrompt()->dialog()->bodyLabel().text().contains(QStringLiteral("1.2.0")));
}

}  // namespace
}  // namespace tovra::test
