/*
 * Builds the review page for a cleanup plan: a header, summary chips, notices, the plan list, and
 * a footer with the acknowledgement, countdown and actions. rebuildBody remakes everything above
 * the list from reviewing_ and the model. updateFooter remakes the footer state from the plan,
 * now_ and acknowledged_. Each change calls the ones it affects: a new plan, a toggled check box,
 * a timer tick, or a change in the left-behind run. now_ is refreshed from the model only by tick,
 * which a one-second timer drives while the page is visible. confirm reads the clock again before
 * it checks expiry, acknowledgement and any left-behind run.
 */
#include "app/pages/PlanReviewView.hpp"

#include <QFrame>
#include <QKeyEvent>

#include "app/browser/FindingText.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/BoundedQString.hpp"
#include "app/model/L10n.hpp"
#include "app/model/PathText.hpp"
#include "app/model/TextInPlace.hpp"
#include "app/pages/PagePieces.hpp"
#include "app/pages/PageRules.hpp"
#include "app/pages/PlanItemList.hpp"
#include "app/pages/SheetHeader.hpp"
#include "app/shell/DiskFigures.hpp"
#include "app/shell/LayoutClearing.hpp"
#include "app/shell/NoticeCard.hpp"
#include "app/shell/ProminentButton.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

// A rounded frame holding a symbol label, its background the given colour at 10% opacity. The
// style sheet selects by the object name "chip", so its background and radius stay on the frame
// and do not reach the label.
QWidget* chip(const QString& symbol, const QString& text, const QColor& color, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("chip"));
    const QColor wash = withOpacity(color, 0.1);
    frame->setStyleSheet(QStringLiteral("#chip { background: rgba(%1,%2,%3,%4); border-radius: 11px; }")
                             .arg(wash.red())
                             .arg(wash.green())
                             .arg(wash.blue())
                             .arg(wash.alpha()));
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->addWidget(symbolLabel(symbol, text, color, TextStyle::callout, frame, QFont::Medium));
    // The Maximum horizontal policy keeps each chip at its natural width. The row's stretch takes
    // the spare space.
    frame->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return frame;
}

}  // namespace

// now_ starts from the model's clock, so the first updateFooter below has a time before the page
// is ever shown.
PlanReviewView::PlanReviewView(AppModel& model, ExecutionReviewing reviewing, QWidget* parent)
    : QWidget(parent),
      model_(model),
      reviewing_(std::move(reviewing)),
      now_(model.now()),
      body_(new QVBoxLayout),
      list_(new PlanItemList(this)),
      ack_(new QCheckBox(L10n::text(QStringLiteral("plan.ackIrreversible")), this)),
      expiry_(new QWidget(this)),
      actions_(new QHBoxLayout),
      cancel_(pageButton(L10n::text(QStringLiteral("action.cancel")), this)),
      rebuild_(pageButton(L10n::text(QStringLiteral("plan.rebuild")), this)),
      confirm_(pageButton(L10n::text(QStringLiteral("plan.confirm")), this)) {
    setObjectName(QStringLiteral("planReview"));
    setFocusPolicy(Qt::StrongFocus);
    // From top to bottom: body_ (rebuilt on demand), the list taking all spare height, a divider,
    // then the footer with the check box above the actions row.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);
    layout->addLayout(body_);
    layout->addWidget(list_, 1);
    layout->addWidget(divider(this));
    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    footer->setSpacing(12);
    footer->addWidget(ack_);
    auto* expiryLayout = new QHBoxLayout(expiry_);
    expiryLayout->setContentsMargins(0, 0, 0, 0);
    // expiry_ sits at the left of the actions row. The stretch pushes Cancel, Rebuild and Confirm
    // to the right.
    actions_->addWidget(expiry_);
    actions_->addStretch();
    actions_->addWidget(cancel_);
    actions_->addWidget(rebuild_);
    actions_->addWidget(confirm_);
    footer->addLayout(actions_);
    layout->addLayout(footer);

    // Besides setReviewing's reset, this handler is the only place that writes acknowledged_.
    connect(ack_, &QCheckBox::toggled, this, [this](bool on) {
        acknowledged_ = on;
        updateFooter();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { model_.closeExecution(); });
    connect(rebuild_, &QPushButton::clicked, this, [this] { model_.buildPlan(); });
    connect(confirm_, &QPushButton::clicked, this, &PlanReviewView::confirm);
    // A stopped run left behind holds this plan back until it ends: the page says so meanwhile.
    connect(&model_, &AppModel::runLeftBehindChanged, this, [this] {
        // Both the waiting notice in the body and Confirm's enabled state depend on runLeftBehind,
        // so both are redone.
        rebuildBody();
        updateFooter();
    });
    // Rebuild is made prominent once here. It is only visible after expiry, when Confirm is
    // hidden.
    makeProminent(*rebuild_);
    // The timer is only configured here. showEvent starts it and hideEvent stops it.
    ticker_.setInterval(1000);
    connect(&ticker_, &QTimer::timeout, this, &PlanReviewView::tick);
    rebuildBody();
    updateFooter();
}

void PlanReviewView::setReviewing(ExecutionReviewing reviewing) {
    // If keepsAcknowledgement says the old and new plans differ, the check is cleared without
    // emitting toggled. acknowledged_ is then set directly, because the blocked signal will not
    // set it.
    if (!keepsAcknowledgement(reviewing_.plan, reviewing.plan)) {
        const QSignalBlocker block(ack_);
        ack_->setChecked(false);
        acknowledged_ = false;
    }
    // The plan is swapped first, so that rebuildBody and updateFooter both read the new one.
    reviewing_ = std::move(reviewing);
    rebuildBody();
    updateFooter();
}

void PlanReviewView::tick() {
    now_ = model_.now();
    updateFooter();
}

void PlanReviewView::confirm() {
    // Re-reads the clock, so a plan that expired since the last tick is refused even while Confirm
    // was still showing.
    tick();
    // Confirm's enabled conditions are checked again here, together with expiry, because confirm
    // is public and can be reached without the button.
    if (countdown(reviewing_.plan, now_).expired || !confirmEnabled(reviewing_.plan, acknowledged_) ||
        model_.runLeftBehind()) {
        return;
    }
    model_.execute(reviewing_.plan);
}

void PlanReviewView::keyPressEvent(QKeyEvent* event) {
    // Return and the keypad Enter are both accepted here even when Confirm is hidden or disabled,
    // so neither key goes on to the parent widget.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return presses only a shown, enabled Confirm; never Cancel or Rebuild.
        if (!confirm_->isHidden() && confirm_->isEnabled()) {
            confirm();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PlanReviewView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Brings the countdown up to date as soon as the page shows, instead of a second later.
    tick();
    ticker_.start();
}

void PlanReviewView::hideEvent(QHideEvent* event) {
    // While hidden, now_ is not updated; the tick in showEvent catches it up.
    ticker_.stop();
    QWidget::hideEvent(event);
}

void PlanReviewView::rebuildBody() {
    // Every widget in body_ is discarded and made again, so a new plan or notice state leaves
    // nothing of the old one.
    clearLayout(*body_);
    const CleanupPlan& plan = reviewing_.plan;
    // A plan with irreversible tool actions gets the warning symbol and orange tint in the header;
    // other plans get the trash symbol and the accent colour.
    const bool irreversible = plan.hasIrreversibleToolActions();
    body_->addWidget(new SheetHeader(
        irreversible ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("trash.fill"),
        irreversible ? tintColor(NamedTint::orange) : accentColor(), L10n::text(QStringLiteral("plan.title")),
        L10n::text(QStringLiteral("plan.subtitle")), this));

    // These are pointers into plan.items and are used only for their counts.
    std::vector<const PlanItem*> trashItems;
    std::vector<const PlanItem*> toolItems;
    for (const auto& item : plan.items) {
        (item.operation == OperationKind::moveToTrash ? trashItems : toolItems).push_back(&item);
    }
    auto* chips = new QHBoxLayout;
    chips->setContentsMargins(24, 0, 24, 12);
    chips->setSpacing(8);
    // A chip appears only for a group that is not empty. Only the Trash chip also shows bytes,
    // from trashChipBytes.
    if (!trashItems.empty()) {
        chips->addWidget(
            chip(QStringLiteral("trash"),
                 L10n::format(QStringLiteral("plan.chip.trash"),
                              {static_cast<std::int64_t>(trashItems.size()), byteText(trashChipBytes(plan))}),
                 accentColor(), this));
    }
    if (!toolItems.empty()) {
        chips->addWidget(chip(
            QStringLiteral("exclamationmark.triangle"),
            L10n::format(QStringLiteral("plan.chip.tool"), {static_cast<std::int64_t>(toolItems.size())}),
            tintColor(NamedTint::red), this));
    }
    chips->addStretch();
    body_->addLayout(chips);
    // Each notice is added only while its condition holds, in a fixed order: unwritable record, no
    // thread, then waiting for a stopped run.
    if (reviewing_.recordUnwritable) {
        auto* notice = new QHBoxLayout;
        notice->setContentsMargins(24, 0, 24, 12);
        notice->addWidget(
            noticeCard(QStringLiteral("recordUnwritable"), QStringLiteral("exclamationmark.triangle.fill"),
                       tintColor(NamedTint::orange), L10n::text(QStringLiteral("plan.notStarted.title")),
                       {L10n::format(QStringLiteral("plan.notStarted.body"),
                                     {PathText::shownWholePath(model_.dataFolder())})},
                       this));
        body_->addLayout(notice);
    }
    if (reviewing_.noThread) {
        auto* notice = new QHBoxLayout;
        notice->setContentsMargins(24, 0, 24, 12);
        notice->addWidget(
            noticeCard(QStringLiteral("runWithoutThread"), QStringLiteral("exclamationmark.triangle.fill"),
                       tintColor(NamedTint::orange), L10n::text(QStringLiteral("thread.refused.title")),
                       {L10n::text(QStringLiteral("thread.refused.cleanup"))}, this));
        body_->addLayout(notice);
    }
    if (const auto& leftBehind = model_.runLeftBehind()) {
        auto* notice = new QHBoxLayout;
        notice->setContentsMargins(24, 0, 24, 12);
        // The stopped run's disk is named when it is known; otherwise a text without a disk is
        // used.
        const QString body = leftBehind->disk
                                 ? L10n::format(QStringLiteral("plan.waitsForStoppedRun.body"),
                                                {PathText::shownWholePath(*leftBehind->disk)})
                                 : L10n::text(QStringLiteral("plan.waitsForStoppedRun.bodyNoDisk"));
        notice->addWidget(
            noticeCard(QStringLiteral("waitsForStoppedRun"), QStringLiteral("clock.badge.exclamationmark"),
                       tintColor(NamedTint::orange),
                       L10n::text(QStringLiteral("plan.waitsForStoppedRun.title")), {body}, this));
        body_->addLayout(notice);
    }

    QStringList rejections;
    for (const auto& rejection : reviewing_.rejections) {
        // A refusal whose finding the model still has is named by its title. Otherwise it is named
        // by its finding ID, bounded and kept in place.
        const auto finding = model_.finding(rejection.findingID);
        const QString name = finding ? titleText(*finding) : nameInPlace(boundedName(rejection.findingID));
        // One line per refusal, which a name cannot break into two.
        rejections << oneLine(name + QStringLiteral(" \u2014 ") +
                              PathText::lineWithWholePaths(rejection.reason));
    }
    // The model's home forms are passed on for the location lines of the items.
    list_->itemsModel().setPlan(plan, rejections, model_.homeForms());
}

void PlanReviewView::updateFooter() {
    const CleanupPlan& plan = reviewing_.plan;
    const Countdown left = countdown(plan, now_);
    // The check box is shown only for plans with irreversible tool actions. confirmEnabled
    // receives acknowledged_ in every case.
    ack_->setVisible(plan.hasIrreversibleToolActions());
    auto* expiryLayout = static_cast<QHBoxLayout*>(expiry_->layout());
    // The expiry label is removed and made again on every update, switching between the countdown
    // and the expired state.
    clearLayout(*expiryLayout);
    if (left.expired) {
        expiryLayout->addWidget(symbolLabel(QStringLiteral("clock.badge.exclamationmark"),
                                            L10n::text(QStringLiteral("plan.expired")),
                                            tintColor(NamedTint::orange), TextStyle::callout, expiry_));
    } else {
        expiryLayout->addWidget(
            symbolLabel(QStringLiteral("clock"),
                        L10n::format(QStringLiteral("plan.expiresIn"), {left.minutes, left.seconds}),
                        secondaryColor(), TextStyle::callout, expiry_));
    }
    // At expiry, Rebuild and Confirm trade places, so exactly one of the two is visible.
    rebuild_->setVisible(left.expired);
    confirm_->setVisible(!left.expired);
    // A left-behind run keeps Confirm disabled even when confirmEnabled allows it.
    confirm_->setEnabled(confirmEnabled(plan, acknowledged_) && !model_.runLeftBehind());
    // Confirm is red for a plan with irreversible tool actions and the accent colour otherwise,
    // applied on every update.
    makeProminent(*confirm_, plan.hasIrreversibleToolActions() ? tintColor(NamedTint::red) : accentColor());
}

}  // namespace tovra::app
