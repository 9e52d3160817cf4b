/*
 * Builds a dashboard card showing the recommended findings' total bytes and count, the reinstall
 * and manual-review group figures, and buttons that lead to the recommendations page. The
 * constructor connects three model signals to one CoalescedRefresh that calls refresh, then calls
 * refresh once itself. Each refresh empties the content layout and builds every widget again from
 * one suggestedFigures result, so no widget pointer outlives a rebuild. The
 * store-not-looked-through line and the selection button appear only when their conditions hold on
 * that rebuild. selectAndReview selects through the model before review switches the sidebar.
 */
#include "app/dashboard/SuggestedCard.hpp"

#include <QHBoxLayout>
#include <QPushButton>

#include "app/dashboard/DashboardFigures.hpp"
#include "app/dashboard/DashboardPieces.hpp"
#include "app/dashboard/WithheldNotice.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/CoalescedRefresh.hpp"
#include "app/shell/DiskFigures.hpp"
#include "app/shell/IconTile.hpp"
#include "app/shell/Labels.hpp"
#include "app/shell/LayoutClearing.hpp"
#include "app/shell/ProminentButton.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

// Builds one group's column: a secondary caption, then a row holding a coloured dot, the bold byte
// total and the item count. Both groups reuse the child names figureBytes and figureCount, so only
// the box name passed in tells them apart.
QWidget* groupFigure(const QString& labelKey, const QColor& swatch, const FindingFigure& figure,
                     const QString& name, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    auto* label = plainLabel(L10n::text(labelKey), TextStyle::caption, box);
    setTextTone(*label, TextTone::secondary);
    column->addWidget(label);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(new Glyph(Glyph::Shape::dot, {}, swatch, 7, box));
    auto* bytes = plainLabel(byteText(figure.bytes), TextStyle::callout, box, QFont::DemiBold);
    bytes->setObjectName(QStringLiteral("figureBytes"));
    row->addWidget(bytes);
    auto* count =
        plainLabel(QStringLiteral("· ") + L10n::locale().toString(static_cast<qlonglong>(figure.count)),
                   TextStyle::caption, box);
    count->setObjectName(QStringLiteral("figureCount"));
    setTextTone(*count, TextTone::secondary);
    row->addWidget(count);
    row->addStretch(1);
    column->addLayout(row);
    // The box's accessible name joins caption, bytes and count, so an assistive reader gets the
    // whole figure as one phrase.
    box->setAccessibleName(label->text() + QStringLiteral(" ") + bytes->text() + QStringLiteral(" ") +
                           count->text());
    return box;
}

}  // namespace

SuggestedCard::SuggestedCard(AppModel& model, QWidget* parent)
    : CardStyle(24, parent), model_(model), refresh_(new CoalescedRefresh([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("suggestedCard"));
    contentLayout()->setSpacing(12);
    // All three signals go to the same coalescer, so several model changes in one event-loop turn
    // cost one rebuild.
    for (const auto signal :
         {&AppModel::sessionChanged, &AppModel::settingsChanged, &AppModel::manualOverridesChanged}) {
        connect(&model_, signal, refresh_, &CoalescedRefresh::request);
    }
    // The first build happens now rather than waiting for a model signal.
    refresh();
}

void SuggestedCard::refresh() {
    QVBoxLayout& column = *contentLayout();
    // The card is rebuilt from scratch, so the button connections made below go away with the
    // buttons they belong to.
    clearLayout(column);
    // One figures snapshot serves every widget in this build, so the header amount and the group
    // figures cannot disagree.
    const SuggestedFigures figures = suggestedFigures(model_);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new IconTile(QStringLiteral("sparkles"), accentColor(palette()), 26, this));
    header->addWidget(
        plainLabel(L10n::text(QStringLiteral("summary.candidates.title")), TextStyle::headline, this), 1);
    column.addLayout(header);

    auto* amount = new QHBoxLayout;
    amount->setSpacing(8);
    auto* bytes = figureLabel(byteText(figures.recommended.bytes), 30, this);
    bytes->setObjectName(QStringLiteral("recommendedBytes"));
    setTextColor(*bytes, accentColor(palette()));
    // Baseline alignment keeps the 30-point amount and the smaller count on one text line.
    amount->addWidget(bytes, 0, Qt::AlignBaseline);
    auto* count = plainLabel(L10n::plural(QStringLiteral("summary.items"), figures.recommended.count),
                             TextStyle::body, this);
    count->setObjectName(QStringLiteral("recommendedCount"));
    setTextTone(*count, TextTone::secondary);
    amount->addWidget(count, 0, Qt::AlignBaseline);
    amount->addStretch(1);
    column.addLayout(amount);
    // Why the figures above are nothing while a store of the user's is not looked through.
    if (QWidget* withheld = storeNotLookedThroughLine(model_, this)) {
        column.addWidget(withheld);
    }

    auto* lead = plainLabel(L10n::text(QStringLiteral("summary.candidates.lead")), TextStyle::callout, this);
    lead->setWordWrap(true);
    setTextTone(*lead, TextTone::secondary);
    column.addWidget(lead);

    auto* groups = new QHBoxLayout;
    groups->setSpacing(16);
    groups->addWidget(groupFigure(QStringLiteral("summary.candidates.reinstall"), tintColor(NamedTint::blue),
                                  figures.reinstall, QStringLiteral("reinstallFigure"), this));
    groups->addWidget(groupFigure(QStringLiteral("summary.candidates.manual"), tintColor(NamedTint::orange),
                                  figures.manualReview, QStringLiteral("manualFigure"), this));
    groups->addStretch(1);
    column.addLayout(groups);
    column.addStretch(1);

    auto* buttons = new QHBoxLayout;
    auto* reviewButton = new QPushButton(L10n::text(QStringLiteral("summary.review")), this);
    reviewButton->setObjectName(QStringLiteral("reviewButton"));
    // The review button is the card's main action and is always present, even when nothing is
    // recommended.
    reviewButton->setDefault(true);
    makeProminent(*reviewButton);
    connect(reviewButton, &QPushButton::clicked, this, &SuggestedCard::review);
    buttons->addWidget(reviewButton);
    // The selection button appears only when at least one finding is recommended; with zero there
    // is nothing to select.
    if (figures.recommended.count > 0) {
        auto* select = new QPushButton(L10n::text(QStringLiteral("action.selectRecommended")), this);
        select->setObjectName(QStringLiteral("selectRecommendedButton"));
        connect(select, &QPushButton::clicked, this, &SuggestedCard::selectAndReview);
        buttons->addWidget(select);
    }
    buttons->addStretch(1);
    column.addLayout(buttons);
}

void SuggestedCard::review() {
    // SummaryView's Return and Enter shortcuts also call this method.
    model_.setSidebar(SidebarItem::recommendations);
}

void SuggestedCard::selectAndReview() {
    // The selection is in place before the page switches.
    model_.selectRecommended();
    review();
}

}  // namespace tovra::app
