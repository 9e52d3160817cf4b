/*
 * Tests for the AI result card and the payload preview. Code tables turn service codes into tints,
 * symbols and localized texts, and fall back when a code is unknown. The card is built from a
 * StoredAnalysis and checked through its accessors: service texts show as plain characters,
 * bidirectional controls become U+FFFD, and each part is drawn in reading order. AIPayloadText
 * shows the request body as sorted, indented JSON, lays out each line left to right, and copies
 * back exactly that body. Only the fixture tests set English first.
 */
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

#include "TovraCore/model/Json.hpp"
#include "app/analysis/views/AIResultCard.hpp"
#include "app/analysis/views/AISheets.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/Pill.hpp"
#include "support/JsonTestSupport.hpp"
#include "tests/app/support/views/QtPrinters.hpp"
#include "tests/app/support/views/ReadingOrder.hpp"

namespace tovra::app {
namespace {

// Fixture for the card tests; the plain TEST cases further down do not use it and get no language
// set.
class AIResultCardTest : public ::testing::Test {
protected:
    // English is applied before each test, so literal texts such as "High data-loss risk" and
    // "high confidence" can be compared.
    void SetUp() override { L10n::apply(AppLanguage::en); }
};

// Codes match case-sensitively, so "High" and "" have no risk tint, and "Keep" and "" get the same
// eye symbol and orange tint as any unknown recommendation.
TEST_F(AIResultCardTest, CodeTablesMatchExactCodesAndFallBack) {
    // A nullopt tint here means the table has no entry for the code.
    struct RiskRow {
        QString code;
        std::optional<NamedTint> tint;
    };
    for (const RiskRow& row : {RiskRow{"none", NamedTint::green}, RiskRow{"low", NamedTint::green},
                               RiskRow{"medium", NamedTint::orange}, RiskRow{"high", NamedTint::red},
                               RiskRow{"High", std::nullopt}, RiskRow{"", std::nullopt}}) {
        EXPECT_EQ(riskTint(row.code), row.tint) << row.code.toStdString();
    }
    // An unknown risk code still has a colour: the secondary colour, the same one the empty risk
    // badge shows further down.
    EXPECT_EQ(riskColor("High"), secondaryColor());

    struct RecommendationRow {
        QString code;
        QString symbol;
        NamedTint tint;
    };
    for (const RecommendationRow& row :
         {RecommendationRow{"removeIsReasonable", "checkmark.circle.fill", NamedTint::green},
          RecommendationRow{"cleanInsideTheApp", "app.badge.checkmark", NamedTint::blue},
          RecommendationRow{"keep", "hand.raised.fill", NamedTint::purple},
          RecommendationRow{"Keep", "eye.circle.fill", NamedTint::orange},
          RecommendationRow{"", "eye.circle.fill", NamedTint::orange}}) {
        EXPECT_EQ(recommendationSymbol(row.code), row.symbol) << row.code.toStdString();
        EXPECT_EQ(recommendationTint(row.code), row.tint) << row.code.toStdString();
    }

    // codeText looks up prefix plus code and, when no text exists, returns that key itself; an
    // empty code yields just the prefix.
    EXPECT_EQ(codeText("ai.risk.", "high"), "High data-loss risk");
    EXPECT_EQ(codeText("ai.rec.", "burnIt"), "ai.rec.burnIt");
    EXPECT_EQ(codeText("ai.needed.", ""), "ai.needed.");
}

// The first instant is the one the footer is expected to show, as the footer check below confirms.
StoredAnalysis storedWith(AIAnalysis analysis) {
    return StoredAnalysis{std::move(analysis), "en", test::at("2026-12-14T09:30:00Z"),
                          test::at("2026-12-14T09:00:00Z")};
}

// The summary carries markup and a link, the purpose an image tag, and the recommendation a code
// the tables do not know; risk, need, deletion, recovery, safer, detail and note are left empty.
TEST_F(AIResultCardTest, ShowsServiceTextsLiterallyAndOnlyTheRowsThatApply) {
    AIAnalysis analysis;
    analysis.summary = "<b>x</b> <a href=\"https://example.org\">link</a>";
    analysis.purpose = "<img src=\"x.png\">";
    analysis.recommendation = "burnIt";
    analysis.confidence = "high";
    AIResultCard card(storedWith(analysis), false);

    EXPECT_EQ(card.summaryLabel().text(), QString::fromStdString(analysis.summary));
    // Labels with a pixmap are icons and are skipped; every text label must render plain text and
    // open no links, so the markup appears as characters.
    for (QLabel* label : card.findChildren<QLabel*>()) {
        if (label->pixmap().isNull()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
            EXPECT_FALSE(label->openExternalLinks());
        }
    }
    EXPECT_EQ(card.fieldValue("ai.field.purpose")->text(), "<img src=\"x.png\">");
    EXPECT_TRUE(card.fieldValue("ai.field.purpose")->isSelectable());
    EXPECT_FALSE(card.summaryLabel().isSelectable());
    // Always-shown rows without a value show a dash; the safer row goes altogether.
    EXPECT_EQ(card.fieldValue("ai.field.ifDeleted")->text(), QString(AIResultCard::kEmptyValue));
    EXPECT_EQ(card.fieldValue("ai.field.recover")->text(), QString(AIResultCard::kEmptyValue));
    EXPECT_EQ(card.fieldValue("ai.field.safer"), nullptr);
    EXPECT_EQ(card.recommendationDetail(), nullptr);
    EXPECT_EQ(card.recommendationTitle().text(), "ai.rec.burnIt");
    // Badges carry their text: the colour is never the only cue.
    EXPECT_EQ(card.riskBadge().text(), "ai.risk.");
    // An empty risk code gives the bare key "ai.risk." as text and the fallback colour.
    EXPECT_EQ(card.riskBadge().tint(), secondaryColor());
    EXPECT_EQ(card.technicalToggle(), nullptr);

    // The footer puts the confidence phrase before the formatted date of the first instant.
    const QString footer = card.footerLabel().text();
    const QString date = formattedDateTime(test::at("2026-12-14T09:30:00Z"));
    ASSERT_TRUE(footer.contains("high confidence") && footer.contains(date)) << footer.toStdString();
    EXPECT_LT(footer.indexOf("high confidence"), footer.indexOf(date));
}

// A service's words are anyone's: "Safe: " + U+202E + "exe.tset" + U+202C + " done" reads "Safe: test.exe
// done" where its controls act. In the summary, the recommendation, every field and the technical note,
// each shows as U+FFFD and every part is drawn where it is read; so in a code the tables do not know,
// shown as its key. The summary and the codes are one line each; the other texts keep their lines.
TEST_F(AIResultCardTest, AServiceTextCannotTurnItselfAround) {
    const std::string turned = "Safe: \u202Eexe.tset\u202C done";
    // The expected text: each embedding or popping control is replaced by U+FFFD, and every other
    // character stays.
    const QString shown = QStringLiteral("Safe: \uFFFDexe.tset\uFFFD done");
    // The three visible runs, which must be drawn left to right in this order.
    const QStringList parts{QStringLiteral("Safe: "), QStringLiteral("exe.tset"), QStringLiteral(" done")};
    AIAnalysis analysis;
    // Two copies joined by a newline. In the summary the newline also becomes U+FFFD (one line);
    // in the detail it stays '\n'.
    analysis.summary = turned + "\n" + turned;
    analysis.recommendation = "\u202Ekeep";
    analysis.recommendationDetail = turned + "\n" + turned;
    analysis.purpose = turned;
    analysis.ifDeleted = turned;
    analysis.howToRecover = turned;
    analysis.saferAlternative = turned;
    analysis.technicalNote = turned;
    // The newline and the override in a code are both replaced, and the resulting unknown code is
    // shown as its key.
    analysis.dataLossRisk = "\u202Ehigh\nlow";
    analysis.neededAssessment = "\u2067needed";
    analysis.confidence = "\u200Fhigh";
    AIResultCard card(storedWith(analysis), true);

    // The newline between the two copies shows as one more U+FFFD.
    EXPECT_EQ(card.summaryLabel().text(), shown + QChar(0xFFFD) + shown);
    ASSERT_NE(card.recommendationDetail(), nullptr);
    EXPECT_EQ(card.recommendationDetail()->text(), shown + QLatin1Char('\n') + shown);
    // Labels whose text must start with the replaced form and draw its runs in order; the four
    // field rows are added after.
    std::vector<std::pair<std::string, OutsideTextLabel*>> texts{{"summary", &card.summaryLabel()},
                                                                 {"detail", card.recommendationDetail()},
                                                                 {"technical note", card.technicalNote()}};
    for (const char* key : {"ai.field.purpose", "ai.field.ifDeleted", "ai.field.recover", "ai.field.safer"}) {
        texts.emplace_back(key, card.fieldValue(QString::fromLatin1(key)));
    }
    for (const auto& [name, label] : texts) {
        ASSERT_NE(label, nullptr) << name;
        EXPECT_TRUE(label->text().startsWith(shown)) << name << ": " << label->text().toStdString();
        // drawnInOrder checks where the runs land on screen, not their order in the string.
        EXPECT_TRUE(test::drawnInOrder(label->text(), label->font(), parts)) << name;
    }
    // The replaced code matches no table entry, so the title falls back to the key.
    EXPECT_EQ(card.recommendationTitle().text(), QStringLiteral("ai.rec.\uFFFDkeep"));
    EXPECT_EQ(card.riskBadge().text(), QStringLiteral("ai.risk.\uFFFDhigh\uFFFDlow"));
    EXPECT_EQ(card.neededBadge().text(), QStringLiteral("ai.needed.\uFFFDneeded"));
    EXPECT_TRUE(card.footerLabel().text().startsWith(QStringLiteral("ai.confidence.\uFFFDhigh")))
        << card.footerLabel().text().toStdString();
}

// An empty note yields no toggle at all (a null pointer), not a toggle with nothing to unfold.
TEST_F(AIResultCardTest, TechnicalNoteStartsFoldedAndEmptyNoteShowsNothing) {
    AIAnalysis analysis;
    analysis.saferAlternative = "Move it";
    analysis.technicalNote = "";
    EXPECT_EQ(AIResultCard(storedWith(analysis), false).technicalToggle(), nullptr);

    analysis.technicalNote = std::string(10'000, 'n');
    AIResultCard card(storedWith(analysis), false);
    // isVisible is false for any widget whose window is not shown, so the card is shown first;
    // otherwise the folded check would prove nothing.
    card.show();
    ASSERT_NE(card.technicalToggle(), nullptr);
    EXPECT_FALSE(card.technicalNote()->isVisible());
    EXPECT_EQ(card.fieldValue("ai.field.safer")->text(), "Move it");
    card.technicalToggle()->click();
    EXPECT_TRUE(card.technicalNote()->isVisible());
    // All 10,000 characters are kept; unfolding does not shorten the note.
    EXPECT_EQ(card.technicalNote()->text().size(), 10'000);
    EXPECT_TRUE(card.technicalNote()->isSelectable());
}

TEST(AIPayloadText, ShowsTheSentMembersIndentedSortedWithPlainSlashes) {
    AIPayload payload;
    payload.language = "en";
    payload.title = "<b>Cache</b>";
    payload.path = "~/.cache/thing";
    payload.category = "appData";
    AIPayloadText text(payload);

    // The unset count members are absent, while the empty childNames and technicalName are
    // present; members come in alphabetical order.
    const QString shown = text.toPlainText();
    EXPECT_TRUE(shown.contains("\"path\": \"~/.cache/thing\"")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("fileCount") || shown.contains("sizeBytes") ||
                 shown.contains("logicalBytes"));
    EXPECT_LT(shown.indexOf("\"category\""), shown.indexOf("\"childNames\""));
    EXPECT_LT(shown.indexOf("\"technicalName\""), shown.indexOf("\"title\""));
    // Parsed, the preview equals the compact body, so only whitespace separates what is shown from
    // what is sent.
    EXPECT_EQ(json::Json::parse(shown.toStdString()), json::Json::parse(payload.compactJSON().value()));
    EXPECT_TRUE(text.isReadOnly());
    EXPECT_TRUE(text.textInteractionFlags() & Qt::TextSelectableByMouse);
    // Invalid UTF-8 cannot be encoded: the text is empty rather than altered.
    payload.title = "\xff";
    EXPECT_TRUE(AIPayloadText(payload).toPlainText().isEmpty());
}

// A line of the preview reads from left to right whatever letters a name in it starts with: laid out in
// the direction of its first letter, a Hebrew name's line would show its extension and quotes turned
// around ("txt.NAME").
TEST(AIPayloadText, EachLineReadsFromLeftToRightWhateverItsNames) {
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    AIPayload payload;
    payload.language = "en";
    payload.childNames = {(hebrew + QStringLiteral(".txt")).toStdString(), "src"};
    AIPayloadText text(payload);
    text.resize(500, 300);
    text.show();
    // Waiting for exposure lets the document be laid out at the widget's real width before its
    // lines are inspected.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&text));
    std::optional<QTextBlock> line;
    // Keeps the last block that contains the Hebrew name.
    for (QTextBlock block = text.document()->begin(); block.isValid(); block = block.next()) {
        if (block.text().contains(hebrew)) {
            line = block;
        }
    }
    ASSERT_TRUE(line);
    // Laid out as it shows.
    static_cast<void>(text.document()->documentLayout()->blockBoundingRect(*line));
    ASSERT_NE(line->layout(), nullptr);
    // The quote must come first, then the name, then the extension with its closing quote.
    EXPECT_TRUE(test::drawnInOrder(*line->layout(), line->text(),
                                   {QStringLiteral("\""), hebrew, QStringLiteral(".txt\"")}));
}

// "~/projects/HEBREW/2024/node_modules" must not read as the real, different folder
// "~/projects/2024/HEBREW/node_modules", nor a child "HEBREW.2024" as "2024.HEBREW": each name of a line
// is drawn in its place. What the view adds to keep them there is not copied: a copy of the whole
// preview is the body sent.
TEST(AIPayloadText, EachNameOfALineKeepsItsPlaceAndACopyIsTheBodySent) {
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    AIPayload payload;
    payload.language = "en";
    payload.path = "~/projects/" + hebrew.toStdString() + "/2024/node_modules";
    payload.childNames = {hebrew.toStdString() + ".2024", "src"};
    AIPayloadText text(payload);
    text.resize(500, 300);
    text.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&text));
    // Blocks are matched through test::asRead, so the characters the view inserts into a line do
    // not hide the part searched for.
    const auto lineHolding = [&](const QString& part) -> std::optional<QTextBlock> {
        for (QTextBlock block = text.document()->begin(); block.isValid(); block = block.next()) {
            if (test::asRead(block.text()).contains(part)) {
                // Laid out as it shows.
                static_cast<void>(text.document()->documentLayout()->blockBoundingRect(block));
                return block;
            }
        }
        return std::nullopt;
    };
    const auto path = lineHolding(QStringLiteral("node_modules"));
    ASSERT_TRUE(path && path->layout() != nullptr);
    // The Hebrew segment must stay between "projects/" and "/2024", not move after the year.
    EXPECT_TRUE(test::drawnInOrder(
        *path->layout(), path->text(),
        {QStringLiteral("\"path\": \"~/projects/"), hebrew, QStringLiteral("/2024/node_modules\"")}));
    const auto child = lineHolding(QStringLiteral(".2024"));
    ASSERT_TRUE(child && child->layout() != nullptr);
    EXPECT_TRUE(test::drawnInOrder(*child->layout(), child->text(),
                                   {QStringLiteral("\""), hebrew, QStringLiteral(".2024\"")}));

    // Clearing first ensures an earlier clipboard text cannot satisfy the checks.
    QApplication::clipboard()->clear();
    text.selectAll();
    text.copy();
    const QString copied = QApplication::clipboard()->text();
    // The copied text is unchanged by asRead, so the view's additions did not reach the clipboard,
    // and it parses to the same body.
    EXPECT_EQ(copied, test::asRead(copied));
    EXPECT_EQ(json::Json::parse(copied.toStdString()), json::Json::parse(payload.compactJSON().value()));
}

}  // namespace
}  // namespace tovra::app
