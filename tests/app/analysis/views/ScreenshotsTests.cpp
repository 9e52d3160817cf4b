// Screenshots of the analysis views (build/screenshots/analysis/): the card in each of its forms, both
// sheets and the settings tab; English and Turkish, the result also dark. The result comes from a
// fixture with long texts and an unknown recommendation code. The payload of names with bidirectional
// controls, in English and Turkish, light and dark; the card that could get no thread for its request.

#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "app/ApplicationViews.hpp"
#include "app/analysis/views/AIAnalysisSection.hpp"
#include "app/analysis/views/AIResultCard.hpp"
#include "app/shell/ViewSlots.hpp"
#include "support/OwnDevice.hpp"
#include "support/ThreadLimit.hpp"
#include "tests/app/analysis/views/support/AIViewFixture.hpp"
#include "tests/app/support/views/Looks.hpp"
#include "tests/app/support/views/Screenshots.hpp"

namespace tovra::test {
namespace {

const QString kArea = QStringLiteral("analysis");
constexpr int kInspectorWidth = 380;

app::StoredAnalysis longResult(Date at) {
    app::AIAnalysis analysis;
    analysis.summary =
        "A cache of a chat application's downloaded images and videos, kept so that older conversations "
        "open quickly. <b>Not bold.</b>";
    analysis.purpose =
        "Speeds up scrolling through old conversations; the app downloads anything missing again.";
    analysis.neededAssessment = "maybeNeeded";
    analysis.dataLossRisk = "low";
    analysis.ifDeleted = "Old pictures load again from the server the next time you open them.";
    analysis.howToRecover = "";
    analysis.recommendation = "archiveSomewhere";
    analysis.recommendationDetail =
        "The service suggested an action the app does not know; it is shown as sent, and the recommendation "
        "key itself stands in for a title.";
    analysis.saferAlternative = "Clear the cache from the app's own storage settings.";
    analysis.confidence = "medium";
    analysis.technicalNote = "Cache-Control headers set a 30-day lifetime.";
    return app::StoredAnalysis{analysis, "en", at, at};
}

class ScreenshotsOfTheAnalysisViews : public AIViewFixture {
protected:
    std::unique_ptr<app::AppModel> modelFor(const Look& look, Options options) {
        applyLook(look);
        // Each shot starts from its own results file (or none).
        std::filesystem::remove(env.dataFolder + "/" + app::kAIResultsFileName);
        options.language = look.language;
        return makeAIModel(std::move(options));
    }

    void shoot(QWidget& widget, const QString& name, const Look& look) {
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        settle();
        settle();
        EXPECT_TRUE(saveScreenshot(widget, kArea, name, look)) << name.toStdString();
    }

    /// The inspector's width, and the height the wrapped texts need at it. The layouts of a frame not
    /// shown yet do not hear of changes inside them (an unfolded note), so each widget is measured anew.
    static void fit(QWidget& frame) {
        for (QWidget* widget : frame.findChildren<QWidget*>()) {
            widget->updateGeometry();
        }
        frame.layout()->activate();
        const int height =
            frame.hasHeightForWidth() ? frame.heightForWidth(kInspectorWidth) : frame.sizeHint().height();
        frame.resize(kInspectorWidth, height);
    }

    /// A card in a host like the inspector: its width and its background.
    static std::unique_ptr<QWidget> host(app::AppModel& model, const Finding& finding,
                                         app::AIAnalysisSection*& card) {
        auto frame = std::make_unique<QWidget>();
        useInspectorBackground(*frame);
        auto* column = new QVBoxLayout(frame.get());
        column->setContentsMargins(16, 16, 16, 16);
        card = new app::AIAnalysisSection(model, *model.ai(), finding, frame.get());
        column->addWidget(card);
        column->addStretch(1);
        frame->setFixedWidth(kInspectorWidth);
        fit(*frame);
        return frame;
    }

    /// A chat app's cache folder in the home, with a few files.
    [[nodiscard]] Finding findingInHome() const {
        const std::string folder = env.home + "/.cache/chat-app";
        writeFile(folder + "/images/a.jpg", "a");
        writeFile(folder + "/images/b.jpg", "b");
        writeFile(folder + "/index.db", "i");
        Finding finding = explainableFinding("cache:" + folder);
        finding.title = LocalizedText{"Chat app cache", {}};
        finding.technicalName = "chat-app";
        finding.targets = {Target{TargetKind::path, folder, std::nullopt, std::nullopt}};
        return finding;
    }

    static std::vector<Look> looks() {
        return {{AppLanguage::en, app::ColorScheme::light},
                {AppLanguage::tr, app::ColorScheme::light},
                {AppLanguage::en, app::ColorScheme::dark}};
    }
};

TEST_F(ScreenshotsOfTheAnalysisViews, CardFormsAndSheets) {
    const Finding finding = findingInHome();
    for (const Look& look : looks()) {
        const bool dark = look.scheme == app::ColorScheme::dark;
        {
            auto model = modelFor(look, {.stored = app::AIResults{{finding.id, longResult(env.now)}}});
            app::AIAnalysisSection* card = nullptr;
            auto frame = host(*model, finding, card);
            card->resultCard()->setShowTechnical(true);
            fit(*frame);
            shoot(*frame, QStringLiteral("result"), look);
        }
        if (dark) {
            continue;
        }
        auto model = modelFor(look, {});
        app::AIAnalysisSection* card = nullptr;
        auto frame = host(*model, finding, card);
        shoot(*frame, QStringLiteral("offer"), look);

        card->analyzeButton()->click();
        ASSERT_TRUE(eventually([&] { return card->consentSheet() != nullptr; }));
        shoot(*card->consentSheet(), QStringLiteral("consent"), look);
        card->consentSheet()->reject();
        settle();
        card->payloadButton()->click();
        ASSERT_TRUE(eventually([&] { return card->payloadSheet() != nullptr; }));
        shoot(*card->payloadSheet(), QStringLiteral("payload"), look);
        card->payloadSheet()->accept();
        settle();
    }
    applyLook({});
}

// A real folder named with a right-to-left override, holding a file named with one, and a title with a
// Hebrew name: the preview writes each override as its escape and every member reads in its order.
TEST_F(ScreenshotsOfTheAnalysisViews, ThePayloadOfBidirectionalNames) {
    const std::string folder = env.home + "/projects/\u202Ekeep/node_modules";
    writeFile(folder + "/thesis-final\u202Evkm.docx", "x");
    writeFile(folder + "/\u05E9\u05DC\u05D5\u05DD.txt", "x");
    Finding finding = explainableFinding("cache:" + folder);
    finding.title = LocalizedText{"node_modules \u00B7 thesis-final\u202Evkm.docx", {}};
    finding.technicalName = "node_modules";
    finding.owner = "\u05E9\u05DC\u05D5\u05DD";
    finding.targets = {Target{TargetKind::path, folder, std::nullopt, std::nullopt}};
    for (const Look& look : allLooks()) {
        auto model = modelFor(look, {});
        app::AIAnalysisSection* card = nullptr;
        auto frame = host(*model, finding, card);
        card->payloadButton()->click();
        ASSERT_TRUE(eventually([&] { return card->payloadSheet() != nullptr; }));
        shoot(*card->payloadSheet(), QStringLiteral("payload-bidirectional-names"), look);
        card->payloadSheet()->accept();
        settle();
    }
    applyLook({});
}

TEST_F(ScreenshotsOfTheAnalysisViews, AMegabyteWordAndAMegabyteError) {
    const Finding finding = findingInHome();
    for (const Look& look : looks()) {
        // Kept whole by an earlier build; cut when the file is read.
        app::StoredAnalysis stored = longResult(env.now);
        stored.analysis.summary = std::string(1'000'000, 'w');
        service.script("/v1/analyze", {500, errorBody(std::string(1'000'000, 'e')), {}});
        auto model = modelFor(look, {.consent = true, .stored = app::AIResults{{finding.id, stored}}});
        app::AIAnalysisSection* card = nullptr;
        auto frame = host(*model, finding, card);
        card->againButton()->click();
        ASSERT_TRUE(eventually([&] { return model->ai()->errors().contains(finding.id); }));
        settle();
        fit(*frame);
        shoot(*frame, QStringLiteral("megabyte-word"), look);
    }
    applyLook({});
}

// The service's words holding overrides ("Safe: " + U+202E + "exe.tset" + U+202C + " done") and line
// breaks, in the stored explanation and in the error under it: each override shows as U+FFFD and every
// part reads in its order; the summary and the error line keep to one line each. And the preview of a
// Hebrew folder followed by a year, "projects/HEBREW/2024", whose child "HEBREW.2024" reads name first.
TEST_F(ScreenshotsOfTheAnalysisViews, HostileServiceTextsAndRightToLeftPaths) {
    const Finding finding = findingInHome();
    const std::string turned = "Safe: \u202Eexe.tset\u202C done";
    app::StoredAnalysis stored = longResult(env.now);
    stored.analysis.summary = turned + "\n" + turned;
    stored.analysis.recommendation = "removeIsReasonable";
    stored.analysis.recommendationDetail = turned;
    stored.analysis.purpose = turned;
    stored.analysis.technicalNote = turned;
    for (const Look& look : allLooks()) {
        service.script("/v1/analyze", {500, errorBody("Failed: \u202Eexe.tset\u202C done\nsecond line"), {}});
        auto model = modelFor(look, {.consent = true, .stored = app::AIResults{{finding.id, stored}}});
        app::AIAnalysisSection* card = nullptr;
        auto frame = host(*model, finding, card);
        card->resultCard()->setShowTechnical(true);
        card->againButton()->click();
        ASSERT_TRUE(eventually([&] { return model->ai()->errors().contains(finding.id); }));
        settle();
        fit(*frame);
        shoot(*frame, QStringLiteral("hostile-service-texts"), look);
    }

    const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD";
    const std::string folder = env.home + "/projects/" + hebrew + "/2024/node_modules";
    writeFile(folder + "/" + hebrew + ".2024", "x");
    Finding modules = explainableFinding("cache:" + folder);
    modules.title = LocalizedText{"node_modules \u00B7 2024", {}};
    modules.technicalName = "node_modules";
    modules.targets = {Target{TargetKind::path, folder, std::nullopt, std::nullopt}};
    for (const Look& look : allLooks()) {
        auto model = modelFor(look, {});
        app::AIAnalysisSection* card = nullptr;
        auto frame = host(*model, modules, card);
        card->payloadButton()->click();
        ASSERT_TRUE(eventually([&] { return card->payloadSheet() != nullptr; }));
        shoot(*card->payloadSheet(), QStringLiteral("payload-right-to-left-path"), look);
        card->payloadSheet()->accept();
        settle();
    }
    applyLook({});
}

TEST_F(ScreenshotsOfTheAnalysisViews, LoadingErrorAndSettings) {
    const Finding finding = findingInHome();
    for (const Look& look : looks()) {
        {
            service.script("/v1/analyze", ScriptedAnswer::hanging());
            auto model = modelFor(look, {.consent = true});
            app::AIAnalysisSection* card = nullptr;
            auto frame = host(*model, finding, card);
            card->analyzeButton()->click();
            // The held answer is used up only once the request has arrived.
            const std::size_t before = analyzeRequests().size();
            ASSERT_TRUE(eventually([&] { return analyzeRequests().size() > before; }));
            ASSERT_EQ(card->form(), app::AIAnalysisSection::Form::loading);
            fit(*frame);
            shoot(*frame, QStringLiteral("loading"), look);
        }
        {
            service.script("/v1/analyze", {500, R"({"error":"<b>boom</b>"})", {}});
            auto model = modelFor(look, {.consent = true});
            app::AIAnalysisSection* card = nullptr;
            auto frame = host(*model, finding, card);
            card->analyzeButton()->click();
            ASSERT_TRUE(eventually([&] { return model->ai()->errors().contains(finding.id); }));
            settle();
            fit(*frame);
            shoot(*frame, QStringLiteral("error"), look);
        }
        {
            auto model = modelFor(look, {.consent = true});
            std::unique_ptr<QWidget> view(app::applicationViews()->settings(*model, nullptr));
            auto* settings = qobject_cast<QTabWidget*>(view.get());
            ASSERT_NE(settings, nullptr);
            settings->setCurrentIndex(3);
            shoot(*settings, QStringLiteral("settings"), look);
        }
    }
    applyLook({});
}

// No thread can be made for the request's body (the user's limit of processes is reached): the card says
// so at once instead of waiting, sends nothing, and is asked again once threads can be made. It is
// painted only then: Qt's painting waits for good on a thread it cannot make.
TEST_F(ScreenshotsOfTheAnalysisViews, ACardThatGetsNoThreadForItsBodySaysSoAndIsAskedAgain) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "lowering the limit of processes and taking it back needs root";
    }
    if (!inOwnMountNamespace()) {
        expectToPassInOwnMountNamespace();
        return;
    }
    const Finding finding = findingInHome();
    for (const Look& look : allLooks()) {
        auto model = modelFor(look, {.consent = true});
        app::AIAnalysisSection* card = nullptr;
        auto frame = host(*model, finding, card);
        const std::size_t sentBefore = analyzeRequests().size();
        const QLabel& error = *card->findChild<QLabel*>(QStringLiteral("aiError"));
        {
            ThreadLimit limit;
            ASSERT_TRUE(limit.isInEffect()) << "the limit did not take";
            card->analyzeButton()->click();
            EXPECT_FALSE(card->isBuildingPayload());
            EXPECT_EQ(error.text(), app::L10n::text(QStringLiteral("thread.refused.analysis")));
            EXPECT_TRUE(card->analyzeButton()->isEnabled());
            EXPECT_EQ(analyzeRequests().size(), sentBefore);
            ASSERT_TRUE(limit.lift()) << "threads still cannot be made";
        }
        fit(*frame);
        shoot(*frame, QStringLiteral("no-thread"), look);

        const std::size_t before = analyzeRequests().size();
        card->analyzeButton()->click();
        ASSERT_TRUE(eventually([&] { return analyzeRequests().size() == before + 1; }));
        EXPECT_TRUE(eventually([&] { return model->ai()->results().contains(finding.id); }));
        EXPECT_TRUE(error.text().isEmpty());
    }
    applyLook({});
}

}  // namespace
}  // namespace tovra::test
