#include "app/pages/PlanReviewView.hpp"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollArea>

#include "TovraCore/engine/Localizer.hpp"
#include "app/browser/ElidedLabel.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/pages/PagePieces.hpp"
#include "app/pages/PageRules.hpp"
#include "app/pages/SheetHeader.hpp"
#include "app/shell/CategoryStyle.hpp"
#include "app/shell/DiskFigures.hpp"
#include "app/shell/IconTile.hpp"
#include "app/shell/LayoutClearing.hpp"
#include "app/shell/Pill.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

QString localized(const LocalizedText& text) {
    return QString::fromStdString(Localizer::shared().string(text));
}

/// One plan item: category tile, title, location line, pills and size. The location can be copied
/// from the context menu, since a row's text cannot be selected.
QWidget* planItemRow(const PlanItem& item, const std::string& home, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(12);
    layout->addWidget(new IconTile(symbolName(item.category), tint(item.category), 26, row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new ElidedLabel(localized(item.title), TextStyle::body, row));
    const QString location = QString::fromStdString(locationLine(item, home));
    auto* line = new ElidedLabel(location, TextStyle::caption, row);
    line->setFont(locationFont());
    line->setTone(TextTone::secondary);
    texts->addWidget(line);
    layout->addLayout(texts, 1);
    if (item.manualOverride) {
        layout->addWidget(new Pill(L10n::text(QStringLiteral("pill.manual")),
                                   QStringLiteral("person.fill.checkmark"), tintColor(NamedTint::orange),
                                   row));
    }
    if (reversibility(item.operation) == Reversibility::irreversibleToolAction) {
        layout->addWidget(new Pill(L10n::text(QStringLiteral("pill.irreversible")),
                                   QStringLiteral("exclamationmark.triangle.fill"), tintColor(NamedTint::red),
                                   row));
    }
    layout->addWidget(plainLabel(byteText(item.estimatedBytes), TextStyle::callout, row, QFont::DemiBold));
    row->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(row, &QWidget::customContextMenuRequested, row, [row, location](const QPoint& at) {
        QMenu menu(row);
        menu.addAction(L10n::text(QStringLiteral("plan.copyLocation")),
                       [location] { QApplication::clipboard()->setText(location); });
        menu.exec(row->mapToGlobal(at));
    });
    return row;
}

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
    frame->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return frame;
}

QWidget* section(const QString& header, const QColor& headerColor, const std::vector<const PlanItem*>& items,
                 const QString& footer, const std::string& home, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(tintedLabel(header, TextStyle::subheadline, headerColor, box, QFont::DemiBold));
    auto* card = new RowsCard(box);
    for (const auto* item : items) {
        card->addRow(planItemRow(*item, home, card));
    }
    layout->addWidget(card);
    auto* foot = plainLabel(footer, TextStyle::caption, box);
    foot->setWordWrap(true);
    setTextTone(*foot, TextTone::secondary);
    layout->addWidget(foot);
    return box;
}

}  // namespace

PlanReviewView::PlanReviewView(AppModel& model, ExecutionReviewing reviewing, QWidget* parent)
    : QWidget(parent),
      model_(model),
      reviewing_(std::move(reviewing)),
      now_(model.now()),
      body_(new QVBoxLayout),
      ack_(new QCheckBox(L10n::text(QStringLiteral("plan.ackIrreversible")), this)),
      expiry_(new QWidget(this)),
      actions_(new QHBoxLayout),
      cancel_(pageButton(L10n::text(QStringLiteral("action.cancel")), this)),
      rebuild_(pageButton(L10n::text(QStringLiteral("plan.rebuild")), this)),
      confirm_(pageButton(L10n::text(QStringLiteral("plan.confirm")), this)) {
    setObjectName(QStringLiteral("planReview"));
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);
    layout->addLayout(body_, 1);
    layout->addWidget(divider(this));
    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    footer->setSpacing(12);
    footer->addWidget(ack_);
    auto* expiryLayout = new QHBoxLayout(expiry_);
    expiryLayout->setContentsMargins(0, 0, 0, 0);
    actions_->addWidget(expiry_);
    actions_->addStretch();
    actions_->addWidget(cancel_);
    actions_->addWidget(rebuild_);
    actions_->addWidget(confirm_);
    footer->addLayout(actions_);
    layout->addLayout(footer);

    connect(ack_, &QCheckBox::toggled, this, [this](bool on) {
        acknowledged_ = on;
        updateFooter();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { model_.closeExecution(); });
    connect(rebuild_, &QPushButton::clicked, this, [this] { model_.buildPlan(); });
    connect(confirm_, &QPushButton::clicked, this, &PlanReviewView::confirm);
    ticker_.setInterval(1000);
    connect(&ticker_, &QTimer::timeout, this, &PlanReviewView::tick);
    rebuildBody();
    updateFooter();
}

void PlanReviewView::setReviewing(ExecutionReviewing reviewing) {
    if (!keepsAcknowledgement(reviewing_.plan, reviewing.plan)) {
        const QSignalBlocker block(ack_);
        ack_->setChecked(false);
        acknowledged_ = false;
    }
    reviewing_ = std::move(reviewing);
    rebuildBody();
    updateFooter();
}

void PlanReviewView::tick() {
    now_ = model_.now();
    updateFooter();
}

void PlanReviewView::confirm() {
    tick();
    if (countdown(reviewing_.plan, now_).expired || !confirmEnabled(reviewing_.plan, acknowledged_)) {
        return;
    }
    model_.execute(reviewing_.plan);
}

void PlanReviewView::keyPressEvent(QKeyEvent* event) {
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
    tick();
    ticker_.start();
}

void PlanReviewView::hideEvent(QHideEvent* event) {
    ticker_.stop();
    QWidget::hideEvent(event);
}

void PlanReviewView::rebuildBody() {
    clearLayout(*body_);
    const CleanupPlan& plan = reviewing_.plan;
    const bool irreversible = plan.hasIrreversibleToolActions();
    body_->addWidget(new SheetHeader(
        irreversible ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("trash.fill"),
        irreversible ? tintColor(NamedTint::orange) : accentColor(), L10n::text(QStringLiteral("plan.title")),
        L10n::text(QStringLiteral("plan.subtitle")), this));

    std::vector<const PlanItem*> trashItems;
    std::vector<const PlanItem*> toolItems;
    for (const auto& item : plan.items) {
        (item.operation == OperationKind::moveToTrash ? trashItems : toolItems).push_back(&item);
    }
    auto* chips = new QHBoxLayout;
    chips->setContentsMargins(24, 0, 24, 12);
    chips->setSpacing(8);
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

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(24, 0, 24, 16);
    list->setSpacing(16);
    const std::string& home = model_.home();
    if (!trashItems.empty()) {
        list->addWidget(section(L10n::text(QStringLiteral("plan.trash.header.short")), secondaryColor(),
                                trashItems, L10n::text(QStringLiteral("plan.trash.footer")), home, content));
    }
    if (!toolItems.empty()) {
        QString footer = L10n::text(QStringLiteral("plan.tool.footer"));
        if (!plan.previewIsExact) {
            footer += QLatin1Char('\n') + L10n::text(QStringLiteral("plan.notExact"));
        }
        list->addWidget(section(L10n::text(QStringLiteral("plan.tool.header")), tintColor(NamedTint::red),
                                toolItems, footer, home, content));
    }
    if (!reviewing_.rejections.empty()) {
        auto* header = plainLabel(L10n::text(QStringLiteral("plan.rejected.header")), TextStyle::subheadline,
                                  content, QFont::DemiBold);
        setTextTone(*header, TextTone::secondary);
        list->addWidget(header);
        for (const auto& rejection : reviewing_.rejections) {
            const auto finding = model_.finding(rejection.findingID);
            const QString name =
                finding ? localized(finding->title) : QString::fromStdString(rejection.findingID);
            auto* line = plainLabel(name + QStringLiteral(" \u2014 ") + localized(rejection.reason),
                                    TextStyle::callout, content);
            line->setWordWrap(true);
            setTextTone(*line, TextTone::secondary);
            list->addWidget(line);
        }
    }
    list->addStretch();
    scroll->setWidget(content);
    body_->addWidget(scroll, 1);
}

void PlanReviewView::updateFooter() {
    const CleanupPlan& plan = reviewing_.plan;
    const Countdown left = countdown(plan, now_);
    ack_->setVisible(plan.hasIrreversibleToolActions());
    auto* expiryLayout = static_cast<QHBoxLayout*>(expiry_->layout());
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
    rebuild_->setVisible(left.expired);
    confirm_->setVisible(!left.expired);
    confirm_->setEnabled(confirmEnabled(plan, acknowledged_));
    const QColor tone = plan.hasIrreversibleToolActions() ? tintColor(NamedTint::red) : accentColor();
    confirm_->setStyleSheet(
        QStringLiteral("QPushButton:enabled { background: %1; color: white; border-radius: 6px;"
                       " padding: 5px 14px; }")
            .arg(tone.name()));
}

}  // namespace tovra::app
