/*
 * Builds the card for one stored analysis answer: a summary line, two badges, a tinted
 * recommendation block, labelled field rows, an optional folded technical note and a footer. The
 * free functions turn the service's codes into tints, symbols and localized texts, with fixed
 * fallbacks for codes they do not know. They pass every service text through
 * withBidiControlsShown, and through oneLine when it must stay on one line. The constructor builds
 * all widgets once from stored_ and keeps pointers for the accessors, while addField records each
 * field row so that fieldValue can find it by title key.
 */
#include "app/analysis/views/AIResultCard.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/model/BoundedQString.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/Labels.hpp"
#include "app/shell/OutsideTextLabel.hpp"
#include "app/shell/Pill.hpp"
#include "app/shell/SymbolIcons.hpp"

namespace tovra::app {
namespace {

// One row of the recommendation table: the service's code, with the symbol name and tint that the
// card shows for it.
struct Recommendation {
    QStringView code;
    QStringView symbol;
    NamedTint tint;
};

// A code missing from this table gets orange and "eye.circle.fill" through the fallbacks in
// recommendationTint and recommendationSymbol.
constexpr std::array kRecommendations{
    Recommendation{u"removeIsReasonable", u"checkmark.circle.fill", NamedTint::green},
    Recommendation{u"cleanInsideTheApp", u"app.badge.checkmark", NamedTint::blue},
    Recommendation{u"keep", u"hand.raised.fill", NamedTint::purple},
};

// Linear search in table order that compares exactly and case-sensitively, so "Keep" or an empty
// code returns nullopt.
std::optional<Recommendation> recommendationOf(const QString& code) {
    for (const Recommendation& row : kRecommendations) {
        if (row.code == code) {
            return row;
        }
    }
    return std::nullopt;
}

/// A label of a service text as shown (`serviceText`): plain, wrapping anywhere a word is too long for
/// the line.
OutsideTextLabel* serviceLabel(const QString& text, TextStyle style, QWidget* parent, bool selectable,
                               std::optional<QFont::Weight> weight = std::nullopt) {
    // The label gets `parent`, so its Qt parent owns and deletes it.
    auto* label = new OutsideTextLabel(text, style, parent, weight);
    label->setSelectable(selectable);
    return label;
}

/// The recommendation block: its colour at a tenth, in a rounded rectangle.
class WashedBlock final : public QWidget {
public:
    WashedBlock(QColor color, QWidget* parent) : QWidget(parent), color_(color) {}

protected:
    // Paints only the rounded fill with a corner radius of 10 and no outline; the child layout's
    // widgets are drawn over it.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(shape, withOpacity(color_, 0.1));
    }

private:
    QColor color_;
};

}  // namespace

// Exact, case-sensitive matches: "none" and "low" share green, and anything else ("High", "")
// gives nullopt, which riskColor turns into the secondary colour.
std::optional<NamedTint> riskTint(const QString& code) {
    if (code == u"none" || code == u"low") {
        return NamedTint::green;
    }
    if (code == u"medium") {
        return NamedTint::orange;
    }
    if (code == u"high") {
        return NamedTint::red;
    }
    return std::nullopt;
}

QColor riskColor(const QString& code, const QPalette& palette) {
    const std::optional<NamedTint> tint = riskTint(code);
    return tint ? tintColor(*tint, palette) : secondaryColor(palette);
}

QString recommendationSymbol(const QString& code) {
    const auto row = recommendationOf(code);
    return row ? row->symbol.toString() : QStringLiteral("eye.circle.fill");
}

NamedTint recommendationTint(const QString& code) {
    const auto row = recommendationOf(code);
    return row ? row->tint : NamedTint::orange;
}

// The key is the prefix joined to the raw code, for example "ai.risk." + "medium" gives
// "ai.risk.medium". Because an unknown code reaches the screen as part of the key text, its
// controls are shown and its line breaks removed like any other service line.
QString codeText(const QString& prefix, const std::string& code) {
    return oneLine(withBidiControlsShown(L10n::text(prefix + QString::fromStdString(code))));
}

QString serviceText(const std::string& text) {
    return withBidiControlsShown(QString::fromStdString(text));
}

QString serviceLine(const std::string& text) {
    return oneLine(serviceText(text));
}

// L10n::format fills "ai.footer" with two arguments in order: the localized confidence from
// "ai.confidence." and the formatted createdAt.
QString resultFooter(const StoredAnalysis& stored) {
    return L10n::format(QStringLiteral("ai.footer"),
                        {codeText(QStringLiteral("ai.confidence."), stored.analysis.confidence),
                         formattedDateTime(stored.createdAt)});
}

// `stored` is moved into stored_, so every later read, including the footer, must use stored_ and
// not the moved-from parameter.
AIResultCard::AIResultCard(StoredAnalysis stored, bool showTechnical, QWidget* parent)
    : QWidget(parent), stored_(std::move(stored)) {
    setObjectName(QStringLiteral("aiResultCard"));
    // A reference into stored_, which stays valid as long as the card does.
    const AIAnalysis& analysis = stored_.analysis;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The summary is one statement: a line break in it shows as U+FFFD, as in a finding's title.
    summary_ = serviceLabel(serviceLine(analysis.summary), TextStyle::body, this, false, QFont::DemiBold);
    column->addWidget(summary_);

    // Each badge carries its text, so colour is never the only cue.
    auto* badges = new QHBoxLayout;
    badges->setSpacing(4);
    // The needed badge is always blue whatever its code; only the risk badge's colour depends on
    // the code, through riskColor with the application palette.
    needed_ = new Pill(codeText(QStringLiteral("ai.needed."), analysis.neededAssessment),
                       QStringLiteral("questionmark.circle"), tintColor(NamedTint::blue), this);
    risk_ = new Pill(codeText(QStringLiteral("ai.risk."), analysis.dataLossRisk),
                     QStringLiteral("exclamationmark.shield"),
                     riskColor(QString::fromStdString(analysis.dataLossRisk)), this);
    badges->addWidget(needed_);
    badges->addWidget(risk_);
    badges->addStretch(1);
    column->addLayout(badges);

    // Converted once so that the tint and the symbol come from the same code; an unknown code gets
    // orange with the eye symbol.
    const QString recommendation = QString::fromStdString(analysis.recommendation);
    const QColor recommendationColor = tintColor(recommendationTint(recommendation));
    auto* block = new WashedBlock(recommendationColor, this);
    block->setObjectName(QStringLiteral("recommendationBlock"));
    auto* blockRow = new QHBoxLayout(block);
    blockRow->setContentsMargins(12, 12, 12, 12);
    blockRow->setSpacing(8);
    // The symbol is as tall as one line of the title3 font, so it lines up with the block's first
    // line.
    const int symbolSize = QFontMetrics(textFont(TextStyle::title3)).height();
    blockRow->addWidget(
        tintedSymbolLabel(recommendationSymbol(recommendation), symbolSize, recommendationColor, block), 0,
        Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The title takes the recommendation colour as its text colour, matching the symbol and the
    // washed background.
    recommendationTitle_ = serviceLabel(codeText(QStringLiteral("ai.rec."), analysis.recommendation),
                                        TextStyle::callout, block, false, QFont::DemiBold);
    setTextColor(*recommendationTitle_, recommendationColor);
    texts->addWidget(recommendationTitle_);
    // Without a detail, recommendationDetail_ stays null and the block holds only the title.
    if (!analysis.recommendationDetail.empty()) {
        recommendationDetail_ =
            serviceLabel(serviceText(analysis.recommendationDetail), TextStyle::callout, block, false);
        texts->addWidget(recommendationDetail_);
    }
    blockRow->addLayout(texts, 1);
    column->addWidget(block);

    auto* fields = new QVBoxLayout;
    fields->setSpacing(8);
    // Purpose, consequence of deletion and recovery are always listed, even when empty. The safer
    // alternative is added only when non-empty, so fieldValue("ai.field.safer") returns null
    // otherwise.
    addField(*fields, QStringLiteral("info.circle"), QStringLiteral("ai.field.purpose"), analysis.purpose);
    addField(*fields, QStringLiteral("trash"), QStringLiteral("ai.field.ifDeleted"), analysis.ifDeleted);
    addField(*fields, QStringLiteral("arrow.uturn.backward"), QStringLiteral("ai.field.recover"),
             analysis.howToRecover);
    if (!analysis.saferAlternative.empty()) {
        addField(*fields, QStringLiteral("checkmark.shield"), QStringLiteral("ai.field.safer"),
                 analysis.saferAlternative);
    }
    column->addLayout(fields);

    // An absent note and an empty note both skip this block. Then technicalToggle_ and
    // technicalNote_ stay null, showTechnical() returns false and setShowTechnical does nothing.
    if (analysis.technicalNote && !analysis.technicalNote->empty()) {
        technicalToggle_ = new QToolButton(this);
        technicalToggle_->setObjectName(QStringLiteral("technicalToggle"));
        technicalToggle_->setText(L10n::text(QStringLiteral("ai.field.technical")));
        technicalToggle_->setFont(textFont(TextStyle::callout));
        technicalToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        technicalToggle_->setAutoRaise(true);
        technicalToggle_->setCheckable(true);
        // The system fixed-width font is sized to the callout point size so that the note matches
        // the text around it.
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(textFont(TextStyle::callout).pointSizeF());
        // Unlike the summary and recommendation labels, the note can be selected so that it can be
        // copied.
        technicalNote_ = serviceLabel(serviceText(*analysis.technicalNote), TextStyle::callout, this, true);
        technicalNote_->setFont(mono);
        technicalNote_->setContentsMargins(0, 4, 0, 0);
        setTextTone(*technicalNote_, TextTone::secondary);
        // The lambda captures `this`; both widgets are children of the card, so they outlive the
        // connection.
        connect(technicalToggle_, &QToolButton::toggled, this, [this](bool on) {
            technicalNote_->setVisible(on);
            technicalToggle_->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
        });
        column->addWidget(technicalToggle_);
        column->addWidget(technicalNote_);
        // The folded state is set by hand first. setChecked(false) on a button that is already
        // unchecked emits no toggled, so the lambda would never hide the note or set the right
        // arrow.
        technicalNote_->setVisible(false);
        technicalToggle_->setArrowType(Qt::RightArrow);
        // When true, this emits toggled(true), and the connected lambda shows the note and turns
        // the arrow down.
        setShowTechnical(showTechnical);
    }

    auto* footerRow = new QHBoxLayout;
    footerRow->setSpacing(4);
    const QFont caption2 = textFont(TextStyle::caption2);
    footerRow->addWidget(tintedSymbolLabel(QStringLiteral("sparkles"), QFontMetrics(caption2).height(),
                                           tertiaryColor(), this));
    // The footer reads stored_ because the constructor's parameter was moved from.
    footer_ = serviceLabel(resultFooter(stored_), TextStyle::caption2, this, false);
    footer_->setObjectName(QStringLiteral("aiFooter"));
    setTextTone(*footer_, TextTone::tertiary);
    footerRow->addWidget(footer_, 1);
    column->addLayout(footerRow);
}

bool AIResultCard::showTechnical() const {
    // Checking for null first keeps this valid for cards without a technical note.
    return technicalToggle_ != nullptr && technicalToggle_->isChecked();
}

void AIResultCard::setShowTechnical(bool show) {
    if (technicalToggle_ != nullptr) {
        technicalToggle_->setChecked(show);
    }
}

// Linear search in insertion order that returns the first row with a matching key.
OutsideTextLabel* AIResultCard::fieldValue(const QString& titleKey) const {
    for (const auto& [key, label] : fields_) {
        if (key == titleKey) {
            return label;
        }
    }
    return nullptr;
}

void AIResultCard::addField(QVBoxLayout& fields, const QString& symbol, const QString& titleKey,
                            const std::string& value) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // Field symbols use a fixed 16-pixel size rather than the line height of a text style.
    auto* symbolLabel = tintedSymbolLabel(symbol, 16, secondaryColor(), this);
    row->addWidget(symbolLabel, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    QLabel* title = plainLabel(L10n::text(titleKey), TextStyle::caption, this, QFont::DemiBold);
    setTextTone(*title, TextTone::secondary);
    texts->addWidget(title);
    // An empty value shows kEmptyValue instead of an empty label, and the value label stays
    // selectable.
    OutsideTextLabel* text = serviceLabel(value.empty() ? QString(kEmptyValue) : serviceText(value),
                                          TextStyle::callout, this, true);
    texts->addWidget(text);
    row->addLayout(texts, 1);
    fields.addLayout(row);
    // Records the title key with its label in the order the rows were added, for fieldValue.
    fields_.emplace_back(titleKey, text);
}

}  // namespace tovra::app
