/*
 * Builds and paints the inspector card that shows whether an analysis-only finding can be trashed
 * by hand. `manualState` picks one of four states from the finding and the model's overrides.
 * `refresh` rebuilds the card's rows only when that state changes. The unlock button asks the
 * `Confirmer` first, and only a confirmed answer calls the model's `unlockManualCleanup`.
 */
#include "app/browser/ManualCleanupSection.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "app/browser/Confirmer.hpp"
#include "app/browser/FindingText.hpp"
#include "app/browser/ListCard.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/BoundedQString.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/Labels.hpp"
#include "app/shell/LayoutClearing.hpp"
#include "app/shell/OutsideTextLabel.hpp"
#include "app/shell/SymbolIcons.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

/// A symbol and a text on one line.
QWidget* symbolLabel(const QString& symbol, const QColor& color, const QString& text, bool semibold,
                     QWidget* parent) {
    // The icon is top-aligned so that it stays beside the first line when the text wraps, and the
    // label takes the stretch. `parent` supplies the device pixel ratio, so it must not be null.
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* icon = new QLabel(line);
    icon->setPixmap(SymbolIcons::pixmap(symbol, color, 16, parent->devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* label =
        paneLabel(text, TextStyle::callout, line, semibold ? std::optional(QFont::DemiBold) : std::nullopt);
    label->setObjectName(QStringLiteral("manualText"));
    setTextColor(*label, color);
    row->addWidget(label, 1);
    return line;
}

}  // namespace

// The checks run in a fixed order, and the first match wins.
std::optional<ManualState> manualState(const Finding& finding, const FindingIDs& overrides) {
    if (finding.operation != OperationKind::analyzeOnly) {
        return std::nullopt;
    }
    // An override counts only while the finding is still selectable. A stale override falls
    // through to the remaining checks.
    if (overrides.contains(finding.id) && isSelectable(finding, overrides)) {
        return ManualState::unlocked;
    }
    if (!finding.manualTrashAllowed) {
        return ManualState::notPossible;
    }
    if (finding.protection == ProtectionState::inactiveVerified) {
        return ManualState::unlockOffered;
    }
    return ManualState::blocked;
}

QString blockedTextKey(ProtectionState protection) {
    const std::string_view stored = storedText(protection);
    // The key is built from the protection's stored text, so each protection state needs its own
    // "manual.blocked.*" entry in L10n.
    return QStringLiteral("manual.blocked.") +
           QString::fromLatin1(stored.data(), static_cast<qsizetype>(stored.size()));
}

// `column_` is installed on this widget. `refresh` then builds the first contents, so the card is
// filled before it is first shown.
ManualCleanupSection::ManualCleanupSection(AppModel& model, Finding finding, Confirmer& confirmer,
                                           QWidget* parent)
    : QWidget(parent),
      model_(model),
      finding_(std::move(finding)),
      confirmer_(confirmer),
      column_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("manualCleanup"));
    column_->setContentsMargins(12, 12, 12, 12);
    column_->setSpacing(8);
    refresh();
}

void ManualCleanupSection::refresh() {
    const auto state = manualState(finding_, model_.manualOverrides());
    // Visibility is set on every call, even when the contents are left untouched.
    setVisible(state.has_value());
    // `built_` covers the first call. Without it, `shown_` starts as nullopt, so a first state of
    // nullopt would match it and the layout would never be cleared.
    if (built_ && state == shown_) {
        return;
    }
    built_ = true;
    shown_ = state;
    // Clears the previous state's rows, then builds the new state's rows.
    clearLayout(*column_);
    if (!state) {
        return;
    }
    const QColor orange = tintColor(NamedTint::orange, palette());
    const QColor secondary = secondaryColor(palette());
    switch (*state) {
        case ManualState::unlocked:
            column_->addWidget(symbolLabel(QStringLiteral("lock.open.fill"), orange,
                                           L10n::text(QStringLiteral("manual.unlocked")), true, this));
            break;
        case ManualState::notPossible:
            column_->addWidget(symbolLabel(QStringLiteral("info.circle"), secondary,
                                           L10n::text(QStringLiteral("manual.notPossible")), false, this));
            break;
        case ManualState::unlockOffered:
        // Both states share a heading and a body. Only `unlockOffered` adds the button.
        case ManualState::blocked: {
            column_->addWidget(symbolLabel(QStringLiteral("lock.fill"), palette().color(QPalette::WindowText),
                                           L10n::text(QStringLiteral("manual.unlock.title")), true, this));
            // Each protection names itself: a finding protected by the user is not said to be in use.
            auto* body =
                paneLabel(L10n::text(*state == ManualState::blocked ? blockedTextKey(finding_.protection)
                                                                    : QStringLiteral("manual.unlock.body")),
                          TextStyle::callout, this);
            body->setObjectName(QStringLiteral("manualBody"));
            setTextTone(*body, TextTone::secondary);
            column_->addWidget(body);
            if (*state == ManualState::unlockOffered) {
                auto* unlock = new QPushButton(
                    SymbolIcons::icon(QStringLiteral("lock.open"), palette().color(QPalette::ButtonText)),
                    L10n::text(QStringLiteral("manual.unlock.button")), this);
                unlock->setObjectName(QStringLiteral("manualUnlock"));
                connect(unlock, &QPushButton::clicked, this, &ManualCleanupSection::askToUnlock);
                column_->addWidget(unlock, 0, Qt::AlignLeft);
            }
            break;
        }
    }
}

void ManualCleanupSection::askToUnlock() {
    const QString title =
        L10n::format(QStringLiteral("manual.unlock.confirmTitle"), {oneLine(titleText(finding_))});
    const QString message = boundedLine(finding_.consequence) + QStringLiteral("\n\n") +
                            L10n::text(QStringLiteral("manual.unlock.confirmBody"));
    // The lambda captures `this`. The model is called only from the confirmation callback, never
    // directly by the button.
    confirmer_.ask(*this, {title, message, L10n::text(QStringLiteral("manual.unlock.button"))},
                   [this] { model_.unlockManualCleanup(finding_); });
}

void ManualCleanupSection::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor orange = tintColor(NamedTint::orange, palette());
    // The half-pixel inset keeps the 1-pixel orange border inside the widget, and the 14-pixel
    // radius rounds the card's corners.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(withOpacity(orange, 0.07));
    painter.setPen(QPen(withOpacity(orange, 0.25), 1));
    painter.drawRoundedRect(card, 14, 14);
}

}  // namespace tovra::app
