/*
 * These tests drive the analysis card and the AI settings section against the fixture's scripted
 * service: the consent sheet, the preview sheet, the request, the result, the error and the card's
 * rebuilds. Each test builds a model with makeAIModel (consent, stored results, configured), shows
 * a card and presses its buttons. It then waits with eventually, because the body is built off the
 * click and answers arrive on later event-loop turns. The requests the service recorded are
 * compared, as parsed JSON, with the text the sheets showed, so what the user saw is what was
 * sent. Scripted hanging, failing or oversized answers drive the loading and error forms.
 */
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <chrono>

#include "TovraCore/model/Json.hpp"
#include "app/ApplicationViews.hpp"
#include "app/analysis/views/AIAnalysisSection.hpp"
#include "app/analysis/views/AIResultCard.hpp"
#include "app/analysis/views/AISettingsSection.hpp"
#include "app/browser/FindingDetailView.hpp"
#include "app/shell/OutsideTextLabel.hpp"
#include "app/shell/ViewSlots.hpp"
#include "support/OwnDevice.hpp"
#include "support/Shares.hpp"
#include "tests/app/analysis/views/support/AIViewFixture.hpp"
#include "tests/app/support/views/Looks.hpp"
#include "tests/app/support/views/ReadingOrder.hpp"
#include "tests/app/support/views/Screenshots.hpp"

namespace tovra::app {
namespace {

using test::eventually;
using test::explainableFinding;
using Form = AIAnalysisSection::Form;

// Every test gets a fresh, explainable finding_ and the helpers below, which open the sheets and
// collect what a card sends.
class AIAnalysisSectionTest : public test::AIViewFixture {
protected:
    /// Presses "ai.analyze" and waits for the consent sheet.
    [[nodiscard]] static AIConsentSheet* pressAnalyzeForConsent(AIAnalysisSection& card) {
        card.analyzeButton()->click();
        // A null return lets the caller's ASSERT_NE fail at the test's own line. The sheet must
        // also be visible, not merely created.
        return eventually([&] { return card.consentSheet() != nullptr && card.consentSheet()->isVisible(); })
                   ? card.consentSheet()
                   : nullptr;
    }

    [[nodiscard]] static bool hasResult(const AIStore& ai, const Finding& finding) {
        // This counts a result once the store keeps it under the finding's id, whether or not any
        // card shows it.
        return ai.results().contains(finding.id);
    }

    /// A finding in the home named by `other`, a path at which the home is seen (as a scan names it),
    /// whose texts name the home by that path and as $HOME gives it, with a file under it.
    [[nodiscard]] Finding findingInTheHome(const std::string& other) const {
        // Writing the file creates the folders too, so the target below is a real folder holding
        // one file under `other`.
        test::writeFile(other + "/projects/app/node_modules/left-pad/index.js", "");
        Finding finding = explainableFinding("node:" + other + "/projects/app/node_modules");
        finding.targets = {Target::forPath(other + "/projects/app/node_modules", std::nullopt)};
        finding.evidence = {{"evidence.node.packageJson", {other + "/projects/app"}}};
        // Uncertainty, title and owner name the home as env.home, while targets, evidence and
        // details name it by `other`. Both spellings must therefore be turned into "~" for
        // expectSentFromTheHome to pass.
        finding.uncertainty = {{"policy.denied.protectedSubtree", {env.home + "/.ssh"}}};
        finding.title = LocalizedText{"Files of %@", {env.home + "/projects/app"}};
        finding.technicalName = other + "/projects/app/node_modules";
        // The parentheses put the home inside the text rather than at its start, so "(~)" shows
        // that it is replaced anywhere.
        finding.owner = "(" + env.home + ")";
        finding.details = {{{"Location", {}}, other}};
        return finding;
    }

    /// The body that the preview of `finding` shows, then, after a line "--", the body sent for it once
    /// the preview is closed; what went wrong when either never came.
    [[nodiscard]] std::string previewThenBody(const Finding& finding) {
        // With consent already given, Analyze sends at once, and the only sheet that opens is the
        // preview.
        auto model = makeAIModel({.consent = true});
        AIAnalysisSection card(*model, *model->ai(), finding);
        card.show();
        card.payloadButton()->click();
        // ASSERT macros only work in void functions, so each failure is returned as a message;
        // expectSentFromTheHome prints it when no separator is found.
        if (!eventually([&] { return card.payloadSheet() != nullptr; })) {
            return "no preview";
        }
        const std::string preview = card.payloadSheet()->payloadText().toPlainText().toStdString();
        card.payloadSheet()->accept();
        // The preview must be gone before Analyze is pressed, so that the single request counted
        // next comes from that press.
        if (!eventually([&] { return card.payloadSheet() == nullptr; })) {
            return "the preview stayed open";
        }
        card.analyzeButton()->click();
        if (!eventually([&] { return analyzeRequests().size() == 1; })) {
            return "nothing sent";
        }
        // expectSentFromTheHome splits on exactly this separator and skips its four characters.
        return preview + "\n--\n" + analyzeRequests().front().body.toStdString();
    }

    /// What `previewThenBody` gave for `findingInTheHome(other)`: the body shown is the body sent, and
    /// no form of the home is in it.
    void expectSentFromTheHome(const std::string& previewThenBody, const std::string& other) const {
        const auto split = previewThenBody.find("\n--\n");
        ASSERT_NE(split, std::string::npos) << previewThenBody;
        const std::string body = previewThenBody.substr(split + 4);
        // The texts are compared as parsed JSON, so spacing and key order in the shown text do not
        // matter.
        EXPECT_EQ(json::Json::parse(previewThenBody.substr(0, split)), json::Json::parse(body));
        // Both spellings are searched as raw substrings of the body, so neither may appear
        // anywhere, not even inside a longer string.
        for (const std::string& form : {env.home, other}) {
            EXPECT_EQ(body.find(form), std::string::npos) << form << " in " << body;
        }
        const json::Json sent = json::Json::parse(body);
        EXPECT_EQ(sent.at("path"), "~/projects/app/node_modules");
        EXPECT_EQ(sent.at("title"), "Files of ~/projects/app");
        EXPECT_EQ(sent.at("technicalName"), "~/projects/app/node_modules");
        EXPECT_EQ(sent.at("owner"), "(~)");
        // Evidence, uncertainty and details each become one sentence in knownFacts, in that order,
        // with every home prefix written as "~".
        EXPECT_EQ(sent.at("knownFacts"),
                  (std::vector<std::string>{"Node project with a package.json at ~/projects/app.",
                                            "Uncertain: Inside the protected folder ~/.ssh.", "Location: ~"}));
    }

    // Tests that change the finding copy it first, so this one stays as explainableFinding made
    // it.
    Finding finding_ = explainableFinding();
};

TEST_F(AIAnalysisSectionTest, WithoutConsentAnalyzeOpensTheSheetAndEscapeSendsNothing) {
    auto model = makeAIModel({});
    AIAnalysisSection card(*model, *model->ai(), finding_);
    card.show();
    // Saves are counted from here, so only changes caused by the sheet show in the comparison
    // below.
    const int saves = settingsSaves();

    AIConsentSheet* sheet = pressAnalyzeForConsent(card);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->width(), AIConsentSheet::kWidth);
    EXPECT_EQ(sheet->payloadText().height(), AIConsentSheet::kTextHeight);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // Escape closes the sheet as a refusal.
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(eventually([&] { return card.consentSheet() == nullptr; }));
    // Running the pending events lets any late request or save happen before the checks below.
    settle();

    EXPECT_FALSE(model->settings().aiEnabled);
    EXPECT_EQ(settingsSaves(), saves);
    EXPECT_TRUE(service.requests().empty());
    EXPECT_EQ(card.form(), Form::offer);
}

TEST_F(AIAnalysisSectionTest, AcceptSendsTheShownPayload) {
    // A folder that changes while the sheet is open: a body built again at acceptance would differ.
    const std::string folder = env.home + "/.cache/thing";
    test::writeFile(folder + "/a.bin", "a");
    Finding finding = finding_;
    finding.targets = {Target{TargetKind::path, folder, std::nullopt, std::nullopt}};
    auto model = makeAIModel({});
    AIAnalysisSection card(*model, *model->ai(), finding);
    AISettingsSection settings(*model, model->ai());
    card.show();
    ASSERT_FALSE(settings.enabledSwitch()->isChecked());
    const int saves = settingsSaves();

    AIConsentSheet* sheet = pressAnalyzeForConsent(card);
    ASSERT_NE(sheet, nullptr);
    const std::string shown = sheet->payloadText().toPlainText().toStdString();
    // The folder holds one file when the sheet opens. The b.bin written next would make a rebuilt
    // body count two, so a sent body equal to the shown one proves the shown text itself was sent.
    ASSERT_EQ(json::Json::parse(shown).at("fileCount"), 1);
    test::writeFile(folder + "/b.bin", "b");
    QTest::keyClick(sheet, Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return hasResult(*model->ai(), finding); }));

    const auto sent = analyzeRequests();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(json::Json::parse(sent[0].body.toStdString()), json::Json::parse(shown));
    EXPECT_TRUE(model->settings().aiEnabled);
    // Accepting the sheet turns consent on and saves the settings exactly once.
    EXPECT_EQ(settingsSaves(), saves + 1);
    // The open settings follow the consent given here at once.
    EXPECT_TRUE(settings.enabledSwitch()->isChecked());
    // The card follows the store on the next event-loop turn (its refreshes are coalesced).
    EXPECT_TRUE(eventually([&] { return card.form() == Form::result; }));
}

TEST_F(AIAnalysisSectionTest, WithConsentSendsAtOnceAndShowsTheResult) {
    auto model = makeAIModel({.consent = true});
    AIAnalysisSection card(*model, *model->ai(), finding_);
    card.show();

    card.analyzeButton()->click();
    // The body is built off the click, so right after it the card reports building and disables
    // Analyze against a second press.
    EXPECT_TRUE(card.isBuildingPayload());
    EXPECT_FALSE(card.analyzeButton()->isEnabled());
    ASSERT_TRUE(eventually([&] { return card.form() == Form::result; }));

    EXPECT_EQ(card.consentSheet(), nullptr);
    EXPECT_EQ(analyzeRequests().size(), 1U);
    ASSERT_NE(card.resultCard(), nullptr);
    EXPECT_EQ(card.resultCard()->stored().analysis, test::sampleAnalysis());
    EXPECT_TRUE(card.againButton()->isEnabled());
    EXPECT_FALSE(card.errorLabel().isVisible());
}

TEST_F(AIAnalysisSectionTest, WhileTheServiceHoldsTheCardShowsLoadingAndAgainIsDisabled) {
    // Answers scripted for one path are used in order, so these are one hanging answer for each
    // card below; neither request ever finishes.
    service.script("/v1/analyze", test::ScriptedAnswer::hanging());
    service.script("/v1/analyze", test::ScriptedAnswer::hanging());
    const Finding other = explainableFinding("cache:/home/al/.cache/other");
    // The other finding starts with a stored result, so its card opens in the result form.
    AIResults stored{{other.id, StoredAnalysis{test::sampleAnalysis(), "en", env.now, env.now}}};
    auto model = makeAIModel({.consent = true, .stored = stored});

    AIAnalysisSection fresh(*model, *model->ai(), finding_);
    fresh.show();
    fresh.analyzeButton()->click();
    ASSERT_TRUE(eventually([&] { return fresh.form() == Form::loading; }));
    // In the loading form the card has no Analyze button at all, so analyzeButton() returns null.
    EXPECT_EQ(fresh.analyzeButton(), nullptr);

    AIAnalysisSection known(*model, *model->ai(), other);
    known.show();
    ASSERT_EQ(known.form(), Form::result);
    known.againButton()->click();
    // The store's loading set is what is watched here, because this card's form does not change
    // while the repeat runs.
    ASSERT_TRUE(eventually([&] { return model->ai()->loading().contains(other.id); }));
    // The stored explanation stays while the repeat runs; only the button waits.
    EXPECT_EQ(known.form(), Form::result);
    EXPECT_FALSE(known.againButton()->isEnabled());
}

TEST_F(AIAnalysisSectionTest, AFailureShowsTheServiceTextLiterallyInOrangeAndOffersAgain) {
    // The error text holds markup, which must appear as written rather than being drawn in bold.
    service.script("/v1/analyze", {500, R"({"error":"<b>boom</b>"})", {}});
    auto model = makeAIModel({.consent = true});
    AIAnalysisSection card(*model, *model->ai(), finding_);
    card.show();

    card.analyzeButton()->click();
    ASSERT_TRUE(eventually([&] { return model->ai()->errors().contains(finding_.id); }));
    // The card's refresh is coalesced onto a later turn, so settle lets it catch up with the error
    // the store already holds.
    settle();

    EXPECT_TRUE(card.errorLabel().isVisible());
    EXPECT_TRUE(card.errorLabel().text().contains("<b>boom</b>")) << card.errorLabel().text().toStdString();
    EXPECT_EQ(card.errorLabel().textFormat(), Qt::PlainText);
    EXPECT_EQ(card.errorLabel().palette().color(QPalette::WindowText), tintColor(NamedTint::orange));
    EXPECT_EQ(card.form(), Form::offer);
    // After a failure the card is back in its offer form, with Analyze enabled so the user can try
    // again.
    ASSERT_NE(card.analyzeButton(), nullptr);
    EXPECT_TRUE(card.analyzeButton()->isEnabled());
}

// The service's error text is anyone's words: its bidirectional controls show as U+FFFD, so that no part
// of it turns around, and its line breaks and tabs as well, so that the error line stays one line.
TEST_F(AIAnalysisSectionTest, AnErrorTextCannotTurnAroundNorBreakTheErrorLine) {
    service.script("/v1/analyze",
                   {500, test::errorBody("Failed: \u202Eexe.tset\u202C done\nsecond\tline"), {}});
    auto model = makeAIModel({.consent = true});
    AIAnalysisSection card(*model, *model->ai(), finding_);
    // The card is made wide enough that wrapping cannot split the text, so one line shows that the
    // breaks were removed.
    card.resize(2000, 400);
    card.show();

    card.analyzeButton()->click();
    ASSERT_TRUE(eventually([&] { return model->ai()->errors().contains(finding_.id); }));
    settle();

    const QString text = card.errorLabel().text();
    // There are four replacements in all: one for each bidirectional control, one for the newline
    // and one for the tab.
    EXPECT_TRUE(text.contains(QStringLiteral("Failed: \uFFFDexe.tset\uFFFD done\uFFFDsecond\uFFFDline")))
        << text.toStdString();
    // drawnInOrder checks the pieces as they are laid out, so the reversed-looking fragment keeps
    // its logical place after "Failed: ".
    EXPECT_TRUE(test::drawnInOrder(text, card.errorLabel().font(),
                                   {QStringLiteral("Failed: "), QStringLiteral("exe.tset"),
                                    QStringLiteral(" done"), QStringLiteral("second")}));
    EXPECT_EQ(card.errorLabel().lineCount(), 1);
}

// Inside the inspector (a Base background) a widget paints its text with the Text role, not
// WindowText: the colours are read from what is drawn, there and on a plain window, in both schemes.
TEST_F(AIAnalysisSectionTest, TheErrorLineIsOrangeAndTheRecommendationTitleInItsColourInsideTheInspectorToo) {
    service.script("/v1/analyze", {500, R"({"error":"boom"})", {}});
    auto model = makeAIModel({.consent = true});
    {
        AIAnalysisSection failing(*model, *model->ai(), finding_);
        failing.show();
        failing.analyzeButton()->click();
        ASSERT_TRUE(eventually([&] { return model->ai()->errors().contains(finding_.id); }));
    }
    AIAnalysis kept = test::sampleAnalysis();
    // A recommendation is set so that the result card has a recommendation title whose drawn
    // colour can be checked.
    kept.recommendation = "keep";
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        // The whole application is switched to each scheme in turn; applyLook({}) at the end puts
        // the look back for the tests that follow.
        test::applyLook({AppLanguage::en, scheme});
        for (const bool inInspector : {false, true}) {
            const std::string where =
                std::string(storedText(scheme)) + (inInspector ? " in the inspector" : " on a window");
            QWidget host;
            if (inInspector) {
                test::useInspectorBackground(host);
            }
            auto* column = new QVBoxLayout(&host);
            // The cards are children of host, so each one is destroyed with host at the end of its
            // loop iteration.
            auto* card = new AIAnalysisSection(*model, *model->ai(), finding_, &host);
            auto* result = new AIResultCard(StoredAnalysis{kept, "en", {}, {}}, false, &host);
            column->addWidget(card);
            column->addWidget(result);
            // The height comes from the size hint, so both cards are fully laid out and drawn at a
            // width of 420.
            host.resize(420, host.sizeHint().height());
            host.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
            ASSERT_TRUE(card->errorLabel().isVisible()) << where;

            // drawsColor reads the rendered pixels, so a colour set on a palette role the widget
            // does not paint with fails here.
            EXPECT_TRUE(test::drawsColor(card->errorLabel(), tintColor(NamedTint::orange))) << where;
            EXPECT_TRUE(test::drawsColor(result->recommendationTitle(), tintColor(NamedTint::purple)))
                << where;
        }
    }
    test::applyLook({});
}

TEST_F(AIAnalysisSectionTest, AMegabyteWordShowsCutAndWrappedAndSoDoesItsStoredResultAndAnError) {
    AIAnalysis huge = test::sampleAnalysis();
    // One word of a million characters has no place to break, so wrapping alone cannot make it
    // fit.
    huge.summary = std::string(1'000'000, 'w');
    huge.recommendationDetail = std::string(20'000, 'd');  // the answer stays under its limit of 1 MiB
    service.script("/v1/analyze", {200, test::answerBody(huge), {}});
    // The second scripted answer serves the Again press below: a failure whose error text is a
    // million characters long.
    service.script("/v1/analyze", {500, test::errorBody(std::string(1'000'000, 'e')), {}});
    auto model = makeAIModel({.consent = true});
    QWidget inspector;
    auto* column = new QVBoxLayout(&inspector);
    auto* card = new AIAnalysisSection(*model, *model->ai(), finding_, &inspector);
    column->addWidget(card);
    // The fixed width of 380 forces the long texts to wrap inside the card.
    inspector.setFixedWidth(380);
    inspector.show();

    card->analyzeButton()->click();
    ASSERT_TRUE(eventually([&] { return card->form() == Form::result; }));
    settle();
    // Within the card's width, right edge included.
    const auto fits = [&](const QWidget& label) {
        // The label's right edge is mapped through its parents into the card's coordinates;
        // anything past card->width() has run outside the card.
        return label.isVisible() && label.mapTo(card, QPoint(label.width(), 0)).x() <= card->width();
    };
    OutsideTextLabel& summary = card->resultCard()->summaryLabel();
    // The summary is cut to exactly kMaxLongTextCharacters, and its last character is an ellipsis,
    // U+2026.
    EXPECT_EQ(summary.text().size(), static_cast<qsizetype>(AIAnalysis::kMaxLongTextCharacters));
    EXPECT_TRUE(summary.text().endsWith(QChar(0x2026)));
    EXPECT_TRUE(fits(summary));
    // More than ten lines shows that the cut word is wrapped, not elided on a single line.
    EXPECT_GT(summary.lineCount(), 10);
    // The summary is kept so it can be compared with what a new model shows after the restart.
    const QString shownSummary = summary.text();
    ASSERT_NE(card->resultCard()->recommendationDetail(), nullptr);
    EXPECT_TRUE(fits(*card->resultCard()->recommendationDetail()));

    // The error: cut, and wrapped at the card's width.
    card->againButton()->click();
    ASSERT_TRUE(eventually([&] { return model->ai()->errors().contains(finding_.id); }));
    settle();
    // The million-character error is cut to well under 1200 characters before it is shown.
    EXPECT_LT(card->errorLabel().text().size(), 1200);
    EXPECT_TRUE(fits(card->errorLabel()));
    EXPECT_GT(card->errorLabel().lineCount(), 10);

    // After a restart the stored result shows as cut as it was.
    delete card;
    model.reset();
    model = makeAIModel({.consent = true});
    AIAnalysisSection again(*model, *model->ai(), finding_);
    ASSERT_EQ(again.form(), Form::result);
    EXPECT_EQ(again.resultCard()->summaryLabel().text(), shownSummary);
}

TEST_F(AIAnalysisSectionTest, AnAnswerRefreshesTheCardOnceAndARequestKeepsTheCardItShows) {
    // With a stored result the card opens in the result form, and its constructor does the first
    // build.
    AIResults stored{{finding_.id, StoredAnalysis{test::sampleAnalysis(), "en", env.now, env.now}}};
    AIAnalysis newer = test::sampleAnalysis();
    newer.summary = "A newer explanation.";
    service.script("/v1/analyze", {200, test::answerBody(newer), {}});
    auto model = makeAIModel({.consent = true, .stored = stored});
    AIAnalysisSection card(*model, *model->ai(), finding_);
    card.show();
    ASSERT_EQ(card.form(), Form::result);
    ASSERT_EQ(card.stateBuilds(), 1);
    // The technical note is unfolded here; the final check shows the rebuilt card carries this
    // state over.
    card.resultCard()->setShowTechnical(true);
    // The QPointer becomes null once the old result card is destroyed, which proves a new one
    // replaced it.
    const QPointer<AIResultCard> shown = card.resultCard();

    // Several changes in one turn: nothing is rebuilt at once, and nothing at all while the same
    // explanation stays (the unfolded note stays unfolded).
    emit model->ai()->loadingChanged(QString::fromStdString(finding_.id));
    emit model->ai()->errorsChanged(QString::fromStdString(finding_.id));
    emit model->ai()->resultsChanged(QString::fromStdString(finding_.id));
    settle();
    EXPECT_EQ(card.stateBuilds(), 1);

    card.againButton()->click();
    ASSERT_TRUE(eventually(
        [&] { return card.resultCard() != nullptr && card.resultCard()->stored().analysis == newer; }));
    settle();
    // The request's start kept the card; its answer (results, loading and errors at once) built it once.
    EXPECT_EQ(card.stateBuilds(), 2);
    EXPECT_TRUE(shown.isNull());
    EXPECT_TRUE(card.resultCard()->showTechnical());
}

TEST_F(AIAnalysisSectionTest, ConsentWithdrawnWhileTheBodyIsBuiltBringsTheSheetAndSendsNothing) {
    auto model = makeAIModel({.consent = true});
    AIAnalysisSection card(*model, *model->ai(), finding_);
    AISettingsSection settings(*model, model->ai());
    card.show();

    card.analyzeButton()->click();
    // The check comes straight after the click, before any event-loop turn, so the body is still
    // being built.
    ASSERT_TRUE(card.isBuildingPayload());
    // The settings switch goes off before the body is ready (the worker hands it back on a later turn).
    settings.enabledSwitch()->click();
    ASSERT_FALSE(model->settings().aiEnabled);
    // When the body arrives, consent is off, so the card asks through the sheet instead of
    // sending.
    ASSERT_TRUE(eventually([&] { return card.consentSheet() != nullptr; }));
    settle();
    EXPECT_TRUE(service.requests().empty());
    EXPECT_EQ(card.form(), Form::offer);
}

TEST_F(AIAnalysisSectionTest, ConsentWithdrawnWhileTheDeviceRegistersBringsTheSheetAndSendsNothing) {
    // The registration answer is held back until release, so consent can be withdrawn while
    // registration is still under way.
    service.hold("/v1/devices");
    auto model = makeAIModel({.consent = true});
    AIAnalysisSection card(*model, *model->ai(), finding_);
    AISettingsSection settings(*model, model->ai());
    card.show();

    card.analyzeButton()->click();
    // The body is built and the device's registration is under way: the service holds its answer.
    ASSERT_TRUE(eventually([&] { return service.heldCount() == 1; }));
    settings.enabledSwitch()->click();
    ASSERT_FALSE(model->settings().aiEnabled);
    service.release();

    ASSERT_TRUE(
        eventually([&] { return card.consentSheet() != nullptr && card.consentSheet()->isVisible(); }));
    settle();
    // Only the registration reached the service; no analyze request followed it.
    EXPECT_EQ(service.paths(), (std::vector<QByteArray>{"/v1/devices"}));
    // The stopped attempt leaves neither a loading mark nor an error in the store.
    EXPECT_TRUE(model->ai()->loading().empty());
    EXPECT_TRUE(model->ai()->errors().empty());
    EXPECT_EQ(card.form(), Form::offer);

    // Consent given in the sheet sends the body it shows.
    const std::string shown = card.consentSheet()->payloadText().toPlainText().toStdString();
    QTest::keyClick(card.consentSheet(), Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return analyzeRequests().size() == 1; }));
    // Accepting the sheet after the withdrawal sends exactly the body it showed.
    EXPECT_EQ(json::Json::parse(analyzeRequests().front().body.toStdString()), json::Json::parse(shown));
}

TEST_F(AIAnalysisSectionTest, TheHomePathNeverLeavesAndThePreviewIsTheBodySent) {
    const std::string& home = env.home;
    // Each finding has its target and its one evidence text under the home, so any unreplaced home
    // path would show in the body.
    const auto withEvidence = [&](const std::string& id, const std::string& relative,
                                  LocalizedText evidence) {
        Finding finding = explainableFinding(id);
        finding.targets = {Target{TargetKind::path, home + relative, std::nullopt, std::nullopt}};
        finding.evidence = {std::move(evidence)};
        return finding;
    };
    const Finding findings[] = {
        withEvidence("node", "/proj/app/node_modules", {"evidence.node.packageJson", {home + "/proj/app"}}),
        withEvidence("docker", "/.docker/desktop/vms/0/data/Docker.raw",
                     {"evidence.docker.path", {home + "/.docker/desktop/vms/0/data/Docker.raw"}}),
        withEvidence("unity", "/Games/Space/Library", {"evidence.unity.project", {home + "/Games/Space"}}),
        withEvidence("dotnet", "/src/Api/obj", {"evidence.dotnet.project", {home + "/src/Api"}}),
    };
    auto model = makeAIModel({.consent = true});
    for (const Finding& finding : findings) {
        AIAnalysisSection card(*model, *model->ai(), finding);
        card.show();
        card.payloadButton()->click();
        ASSERT_TRUE(eventually([&] { return card.payloadSheet() != nullptr; })) << finding.id;
        const std::string preview = card.payloadSheet()->payloadText().toPlainText().toStdString();
        card.payloadSheet()->accept();
        ASSERT_TRUE(eventually([&] { return card.payloadSheet() == nullptr; }));

        // The model is shared by all iterations, so earlier requests are counted and only a new
        // one is waited for.
        const std::size_t before = analyzeRequests().size();
        card.analyzeButton()->click();
        ASSERT_TRUE(eventually([&] { return analyzeRequests().size() > before; })) << finding.id;
        const std::string body = analyzeRequests().back().body.toStdString();
        EXPECT_EQ(body.find(home), std::string::npos) << body;
        EXPECT_EQ(json::Json::parse(preview), json::Json::parse(body)) << finding.id;
        // Waiting for each request to finish keeps its answer from overlapping the next card's
        // request.
        ASSERT_TRUE(eventually([&] { return !model->ai()->loading().contains(finding.id); }));
    }
}

TEST_F(AIAnalysisSectionTest, NeitherFormOfALinkedHomeLeavesAndThePreviewIsTheBodySent) {
    // The finding is built under the path linkHome returns, so the body must drop both that
    // spelling and env.home.
    const std::string real = env.linkHome();
    expectSentFromTheHome(previewThenBody(findingInTheHome(real)), real);
}

TEST_F(AIAnalysisSectionTest, NoFormOfABindMountedHomeLeavesAndThePreviewIsTheBodySent) {
    // The bind mount needs a mount namespace of the test's own; elsewhere the test calls
    // expectToPassInOwnMountNamespace and returns.
    if (!test::inOwnMountNamespace()) {
        test::expectToPassInOwnMountNamespace();
        return;
    }
    // A home kept on another disk and bind-mounted on $HOME: a scan of that disk names it by the disk's
    // path, which no link leads to.
    const std::string kept = env.homeToMount();
    ASSERT_TRUE(test::bindMountInOwnNamespace(kept, env.home));
    expectSentFromTheHome(previewThenBody(findingInTheHome(kept)), kept);
}

TEST_F(AIAnalysisSectionTest, AMalformedByteShowsAsItIsSentAndABodyThatCannotBeEncodedCannotBeAccepted) {
    Finding finding = finding_;
    // A lone 0xE9 byte is not valid UTF-8. It is shown and sent as U+FFFD, whose UTF-8 bytes are
    // EF BF BD.
    finding.technicalName = "caf\xe9";
    auto model = makeAIModel({});
    AIAnalysisSection card(*model, *model->ai(), finding);
    card.show();
    AIConsentSheet* sheet = pressAnalyzeForConsent(card);
    ASSERT_NE(sheet, nullptr);
    const std::string shown = sheet->payloadText().toPlainText().toStdString();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(json::Json::parse(shown).at("technicalName"), "caf\xef\xbf\xbd");
    ASSERT_TRUE(sheet->acceptButton().isEnabled());
    QTest::keyClick(sheet, Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return analyzeRequests().size() == 1; }));
    EXPECT_EQ(json::Json::parse(analyzeRequests().front().body.toStdString()), json::Json::parse(shown));

    AIPayload unencodable;
    // The payload is built directly, not through a card, with a byte that no UTF-8 text can hold,
    // so the sheet cannot encode its body.
    unencodable.title = "\xff";
    QWidget parent;
    AIConsentSheet refused(unencodable, &parent);
    refused.open();
    EXPECT_TRUE(refused.payloadText().toPlainText().isEmpty());
    EXPECT_FALSE(refused.acceptButton().isEnabled());
    QTest::keyClick(&refused, Qt::Key_Return);
    // Return cannot accept a sheet whose accept button is off, so the dialog's result stays
    // Rejected.
    EXPECT_EQ(refused.result(), QDialog::Rejected);
}

TEST_F(AIAnalysisSectionTest, PreviewSendsNothing) {
    auto model = makeAIModel({});
    AIAnalysisSection card(*model, *model->ai(), finding_);
    card.show();

    card.payloadButton()->click();
    ASSERT_TRUE(
        eventually([&] { return card.payloadSheet() != nullptr && card.payloadSheet()->isVisible(); }));
    AIPayloadSheet* sheet = card.payloadSheet();
    EXPECT_EQ(sheet->size(), AIPayloadSheet::kSize);
    // The text area may grow with the sheet but never below its minimum height.
    EXPECT_GE(sheet->payloadText().height(), AIPayloadSheet::kMinimumTextHeight);
    EXPECT_FALSE(sheet->payloadText().toPlainText().isEmpty());
    // In the preview, Return only closes the sheet: nothing is sent and consent stays off.
    QTest::keyClick(sheet, Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return card.payloadSheet() == nullptr; }));
    settle();

    EXPECT_TRUE(service.requests().empty());
    EXPECT_FALSE(model->settings().aiEnabled);
}

TEST_F(AIAnalysisSectionTest, ACardThatGoesAwayCancelsNothingAndAStoredResultShowsAtOnce) {
    auto model = makeAIModel({.consent = true});
    auto card = std::make_unique<AIAnalysisSection>(*model, *model->ai(), finding_);
    // Gone while the body is being built: the worker stops and nothing is sent.
    card->analyzeButton()->click();
    // The card is destroyed in the same turn as the click, while its body is still being built.
    card.reset();
    settle();
    EXPECT_TRUE(service.requests().empty());

    // Gone while the request runs: the store still records the answer.
    card = std::make_unique<AIAnalysisSection>(*model, *model->ai(), finding_);
    card->analyzeButton()->click();
    // Once the body is built the request is under way, so destroying the card now happens during
    // the request.
    ASSERT_TRUE(eventually([&] { return !card->isBuildingPayload(); }));
    card.reset();
    // The store records the answer even though no card is left to show it.
    ASSERT_TRUE(eventually([&] { return hasResult(*model->ai(), finding_); }));

    // A new store on the same data folder shows it as soon as the finding is inspected.
    model.reset();
    // A new model on the same data folder finds the stored result, so a new card opens straight in
    // the result form.
    model = makeAIModel({.consent = true});
    AIAnalysisSection again(*model, *model->ai(), finding_);
    EXPECT_EQ(again.form(), Form::result);
    EXPECT_TRUE(again.againButton()->isEnabled());
}

// A finding on a share that never answers: the card that goes while its body waits on the share (as when
// the inspector moves to another finding) gives the window back at once, whatever the share does; a card
// that stays shows the body of an unreadable path once the share's deadline has passed; and a finding on
// the local disk, the control, still gets its body. Nothing waited on the share until its watchdog.
TEST_F(AIAnalysisSectionTest, ACardWhoseBodyWaitsOnAShareThatDoesNotAnswerNeverHoldsTheWindow) {
    using namespace std::chrono_literals;
    if (!test::canMountSilentShare()) {
        GTEST_SKIP() << "needs root and /dev/fuse";
    }
    if (!test::inOwnMountNamespace()) {
        test::expectToPassInOwnMountNamespace();
        return;
    }
    const std::string share = env.home + "/share";
    test::makeDirs(share);
    test::writeFile(env.home + "/projects/app/node_modules/a.js", "a");
    // The 20 s is the share's watchdog; the final wasCutOff check shows that nothing was still
    // waiting on the share when it expired.
    test::SilentShare silent(share, 20s);
    ASSERT_TRUE(silent.isMounted());
    const auto findingAt = [](const std::string& path) {
        Finding finding = explainableFinding("cache:" + path);
        finding.targets = {Target::forPath(path, std::nullopt)};
        return finding;
    };
    const Finding onShare = findingAt(share + "/node_modules");
    const Finding local = findingAt(env.home + "/projects/app/node_modules");
    auto model = makeAIModel({});
    // The model uses the standard deadline, which bounds how long the card that stays waits for
    // the share.
    ASSERT_EQ(model->answerDeadline(), kAnswerDeadline);

    for (const char* pressed : {"ai.showPayload", "ai.analyze"}) {
        SCOPED_TRACE(pressed);
        auto card = std::make_unique<AIAnalysisSection>(*model, *model->ai(), onShare);
        card->show();
        (std::string(pressed) == "ai.analyze" ? card->analyzeButton() : card->payloadButton())->click();
        ASSERT_TRUE(card->isBuildingPayload());
        // The 100 ms pause lets the build start on the share before the card is destroyed.
        QTest::qWait(100);
        const auto begin = std::chrono::steady_clock::now();
        card.reset();
        // Destroying the card must return within 100 ms, so the window does not wait for the
        // blocked build.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, 100ms);
        settle();
    }

    AIAnalysisSection stays(*model, *model->ai(), onShare);
    stays.show();
    stays.payloadButton()->click();
    ASSERT_TRUE(eventually([&] { return stays.payloadSheet() != nullptr; }));
    // An unreadable path still gives a body, with no fileCount and empty lists of names and
    // extensions.
    const json::Json unread = json::Json::parse(stays.payloadSheet()->payloadText().toPlainText().toStdString());
    EXPECT_FALSE(unread.contains("fileCount"));
    EXPECT_EQ(unread.at("childNames"), json::Json::array());
    EXPECT_EQ(unread.at("extensions"), json::Json::array());
    stays.payloadSheet()->accept();

    // The local finding is the control: the same steps, on a path that answers, do read the
    // folder's one file.
    AIAnalysisSection control(*model, *model->ai(), local);
    control.show();
    control.payloadButton()->click();
    ASSERT_TRUE(eventually([&] { return control.payloadSheet() != nullptr; }));
    const json::Json read = json::Json::parse(control.payloadSheet()->payloadText().toPlainText().toStdString());
    EXPECT_EQ(read.at("fileCount"), 1);
    EXPECT_EQ(read.at("childNames"), (std::vector<std::string>{"a.js"}));
    control.payloadSheet()->accept();
    settle();
    // Previews alone were used here, so no request may have reached the service.
    EXPECT_TRUE(service.requests().empty());
    EXPECT_FALSE(silent.wasCutOff());
}

TEST_F(AIAnalysisSectionTest, TheCardShowsOnlyForAConfiguredServiceAndAnExplainableFinding) {
    Finding judged = test::sampleFinding("node:/home/al/app/node_modules");
    // Marking the finding regenerable takes it out of offersAnalysis, so no card is made for it.
    judged.dataClass = DataClass::regenerable;
    ASSERT_FALSE(offersAnalysis(judged));
    auto model = makeAIModel({});
    QWidget parent;
    EXPECT_NE(makeAnalysisCard(*model, finding_, &parent), nullptr);
    EXPECT_EQ(makeAnalysisCard(*model, judged, &parent), nullptr);

    // Without a configured service no card is made, even for an explainable finding.
    auto unconfigured = makeAIModel({.configured = false});
    EXPECT_EQ(makeAnalysisCard(*unconfigured, finding_, &parent), nullptr);
}

TEST_F(AIAnalysisSectionTest, TheApplicationPutsTheViewsIntoTheInspectorAndTheSettings) {
    Finding judged = test::sampleFinding("node:/home/al/app/node_modules");
    judged.dataClass = DataClass::regenerable;
    auto model = makeAIModel({});
    const auto views = applicationViews();

    for (const auto& [finding, shown] : {std::pair{finding_, true}, std::pair{judged, false}}) {
        // Each inspector is destroyed at the end of its iteration, and the card inside it goes
        // with it.
        std::unique_ptr<QWidget> inspector(views->inspector(*model, finding, nullptr));
        auto* detail = qobject_cast<FindingDetailView*>(inspector.get());
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->analysisSlot().findChild<AIAnalysisSection*>() != nullptr, shown);
        // The analysis slot is hidden when it holds no card, so no empty space is left in the
        // inspector.
        EXPECT_EQ(detail->analysisSlot().isHidden(), !shown);
    }
    std::unique_ptr<QWidget> settings(views->settings(*model, nullptr));
    // The settings view always holds the AI section; whether it shows the switch or the note is
    // decided inside it.
    EXPECT_NE(settings->findChild<AISettingsSection*>(), nullptr);
}

class AISettingsSectionTest : public test::AIViewFixture {};

TEST_F(AISettingsSectionTest, UnconfiguredShowsOnlyTheNote) {
    // The service is unconfigured while consent is on, to show that the note replaces the switch
    // without changing the stored consent.
    auto model = makeAIModel({.configured = false, .consent = true});
    AISettingsSection section(*model, model->ai());
    ASSERT_NE(section.notConfiguredLabel(), nullptr);
    EXPECT_EQ(section.notConfiguredLabel()->text(), L10n::text("ai.error.notConfigured"));
    EXPECT_EQ(section.enabledSwitch(), nullptr);
    EXPECT_TRUE(model->settings().aiEnabled);
}

TEST_F(AISettingsSectionTest, EachFlipSavesOnceAndWithdrawnConsentAsksAgain) {
    auto model = makeAIModel({.consent = true});
    AISettingsSection section(*model, model->ai());
    ASSERT_NE(section.enabledSwitch(), nullptr);
    ASSERT_TRUE(section.enabledSwitch()->isChecked());
    const int saves = settingsSaves();

    // Switching off saves once and withdraws the consent given before.
    section.enabledSwitch()->click();
    EXPECT_FALSE(model->settings().aiEnabled);
    EXPECT_EQ(settingsSaves(), saves + 1);

    AIAnalysisSection card(*model, *model->ai(), explainableFinding());
    card.show();
    card.analyzeButton()->click();
    // With consent withdrawn, Analyze opens the sheet again instead of sending.
    ASSERT_TRUE(eventually([&] { return card.consentSheet() != nullptr; }));
    EXPECT_TRUE(service.requests().empty());

    // Switching back on saves a second time and gives consent without any sheet.
    section.enabledSwitch()->click();
    EXPECT_TRUE(model->settings().aiEnabled);
    EXPECT_EQ(settingsSaves(), saves + 2);
}

}  // namespace
}  // namespace tovra::app
