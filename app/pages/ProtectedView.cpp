/*
 * Builds the Protected page: a scrolling column, at most 900 wide, holding a page header and four
 * cards. The cards show the user's protected entries, the active projects, the visible findings
 * that are busy, and a fixed list of engine lines. refresh clears and rebuilds every card from the
 * model's settings and findings. It runs once in the constructor, then through refresh_ whenever
 * the model signals a settings or session change. Remove buttons only call into the model; the
 * page itself changes only when refresh runs.
 */
#include "app/pages/ProtectedView.hpp"

#include <QFrame>
#include <QScrollArea>

#include "app/browser/FindingText.hpp"
#include "app/browser/PageHeader.hpp"
#include "app/dashboard/DashboardPieces.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/BoundedQString.hpp"
#include "app/model/L10n.hpp"
#include "app/model/PathText.hpp"
#include "app/pages/PagePieces.hpp"
#include "app/pages/PageRules.hpp"
#include "app/shell/CardStyle.hpp"
#include "app/shell/CategoryStyle.hpp"
#include "app/shell/CoalescedRefresh.hpp"
#include "app/shell/ElidedLabel.hpp"
#include "app/shell/IconTile.hpp"
#include "app/shell/LayoutClearing.hpp"
#include "app/shell/Pill.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

// The column stops at this width, and the row's trailing stretch takes whatever remains, so on a
// wide window the column stays at the left.
constexpr int kMaximumWidth = 900;

struct PillLook {
    const char* symbol;
    NamedTint tint;
};

// inUse is red and usageUncertain is yellow. Every other state falls through to the gray eye-slash
// look.
PillLook pillLook(ProtectionState state) {
    switch (state) {
        case ProtectionState::inUse: return {"bolt.circle", NamedTint::red};
        case ProtectionState::usageUncertain: return {"exclamationmark.circle", NamedTint::yellow};
        default: return {"eye.slash.circle", NamedTint::gray};
    }
}

/// A card with a tile and title, the empty text or the rows, and an optional footer.
CardStyle* card(const QString& symbol, NamedTint color, const QString& titleKey, QWidget* parent) {
    // 16 is passed to CardStyle. Rows inside the card are 12 apart, and the header's tile and
    // title are 8 apart.
    auto* card = new CardStyle(16, parent);
    card->contentLayout()->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new IconTile(symbol, tintColor(color), 24, card));
    header->addWidget(plainLabel(L10n::text(titleKey), TextStyle::headline, card, QFont::DemiBold), 1);
    card->contentLayout()->addLayout(header);
    return card;
}

/// A card's empty list: its text where the rows would be, centred in a faint box, so that it reads as
/// the list's state and not as a note under it.
void addEmptyText(CardStyle* card, const QString& key) {
    // The box background is the window text colour at 4% opacity, so it follows the palette in
    // use.
    auto* box = new QFrame(card);
    box->setObjectName(QStringLiteral("emptyList"));
    box->setStyleSheet(QStringLiteral("#emptyList { background: %1; border-radius: 8px; }")
                           .arg(cssColor(withOpacity(card->palette().color(QPalette::WindowText), 0.04))));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 14, 12, 14);
    auto* label = plainLabel(L10n::text(key), TextStyle::callout, box);
    label->setObjectName(QStringLiteral("emptyText"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    setTextTone(*label, TextTone::secondary);
    layout->addWidget(label);
    card->contentLayout()->addWidget(box);
}

// A wrapping secondary caption placed at the bottom of a card, used for its footer.
void addSecondary(CardStyle* card, const QString& key) {
    auto* label = plainLabel(L10n::text(key), TextStyle::caption, card);
    label->setWordWrap(true);
    setTextTone(*label, TextTone::secondary);
    card->contentLayout()->addWidget(label);
}

// Reparents texts into the row, so widgets made without a parent are owned here. The row is the
// connection's context, so the click no longer reaches remove once the row is deleted.
QWidget* removableRow(QWidget* texts, QWidget* parent, std::function<void()> remove) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    texts->setParent(row);
    layout->addWidget(texts, 1);
    auto* button = pageButton(L10n::text(QStringLiteral("protected.remove")), row);
    QObject::connect(button, &QPushButton::clicked, row, std::move(remove));
    layout->addWidget(button);
    return row;
}

}  // namespace

// refresh_ is parented to the page and calls refresh, which settings and session changes request
// through it.
ProtectedView::ProtectedView(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      cards_(new QVBoxLayout),
      refresh_(new CoalescedRefresh([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("protectedPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(content);
    column->setMaximumWidth(kMaximumWidth);
    auto* stack = new QVBoxLayout(column);
    // The stack has no left margin. The header brings its own inset, and cards_ gets 24 on the
    // left.
    stack->setContentsMargins(0, 0, 24, 24);
    stack->setSpacing(24);
    // The header keeps its own 24-point inset, which lines its text up with the cards below.
    header_ = new PageHeader({}, {}, column);
    stack->addWidget(header_);
    cards_->setContentsMargins(24, 0, 0, 0);
    cards_->setSpacing(24);
    stack->addLayout(cards_);
    stack->addStretch();
    row->addWidget(column, 1);
    row->addStretch(0);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    // Both signals go through refresh_.request rather than calling refresh directly.
    for (const auto signal : {&AppModel::settingsChanged, &AppModel::sessionChanged}) {
        connect(&model_, signal, refresh_, &CoalescedRefresh::request);
    }
    // Fills the page at construction, before any change arrives.
    refresh();
}

void ProtectedView::refresh() {
    // Set on every refresh, so that a change of language reaches the header as it reaches the cards.
    header_->titleLabel().setText(L10n::text(QStringLiteral("sidebar.protected")));
    header_->setSubtitle(L10n::text(QStringLiteral("page.protected.subtitle")));
    // All four cards are deleted and built again, so no widget state inside them survives a
    // refresh.
    clearLayout(*cards_);
    const std::vector<std::string>& homes = model_.homeForms();
    const AppSettings& settings = model_.settings();

    auto* user =
        card(QStringLiteral("lock.fill"), NamedTint::purple, QStringLiteral("protected.user.header"), this);
    // An empty list gets the centred empty box instead of rows; the footer follows it in both
    // cases.
    if (settings.protectedEntries.empty()) {
        addEmptyText(user, QStringLiteral("protected.none"));
    }
    for (const auto& entry : settings.protectedEntries) {
        auto* texts = new QWidget;
        auto* lines = new QVBoxLayout(texts);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(1);
        auto* label = new ElidedLabel(protectedEntryLabel(entry, homes), TextStyle::body, texts);
        label->setObjectName(QStringLiteral("protectedEntry"));
        lines->addWidget(label);
        // The kind's text key is "protected.kind." followed by the stored text of the entry's
        // kind.
        auto* kind = plainLabel(
            L10n::text(QStringLiteral("protected.kind.") + QString::fromLatin1(storedText(entry.kind))),
            TextStyle::caption, texts);
        setTextTone(*kind, TextTone::secondary);
        lines->addWidget(kind);
        // The lambda keeps its own copy of entry, so the button does not depend on settings
        // staying unchanged.
        user->contentLayout()->addWidget(
            removableRow(texts, user, [this, entry] { model_.unprotect(entry); }));
    }
    addSecondary(user, QStringLiteral("protected.user.footer"));
    cards_->addWidget(user);

    auto* active =
        card(QStringLiteral("hammer.fill"), NamedTint::blue, QStringLiteral("protected.active.header"), this);
    if (settings.activeProjects.empty()) {
        addEmptyText(active, QStringLiteral("protected.activeNone"));
    }
    for (const auto& path : settings.activeProjects) {
        // The label is made without a parent; removableRow reparents it into its row.
        auto* label = new ElidedLabel(PathText::shownPath(path, homes), TextStyle::body);
        label->setObjectName(QStringLiteral("activeProject"));
        // Removal calls toggleActiveProject with a path that is already listed.
        active->contentLayout()->addWidget(
            removableRow(label, active, [this, path] { model_.toggleActiveProject(path); }));
    }
    addSecondary(active, QStringLiteral("action.activeProject.help"));
    cards_->addWidget(active);

    auto* busy =
        card(QStringLiteral("bolt.fill"), NamedTint::orange, QStringLiteral("protected.busy.header"), this);
    // Only the model's visible findings are considered, filtered by busyFindings.
    const auto busyList = busyFindings(model_.visibleFindings());
    if (busyList.empty()) {
        addEmptyText(busy, QStringLiteral("protected.busyNone"));
    }
    for (const auto& finding : busyList) {
        auto* row = new QWidget(busy);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        layout->addWidget(new IconTile(symbolName(finding.category), tint(finding.category), 24, row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* title = new ElidedLabel(model_.namesOf(finding).title, TextStyle::body, row);
        title->setObjectName(QStringLiteral("busyTitle"));
        texts->addWidget(title);
        // The reason line appears only when a reason is set. It shows at most two lines, bounded,
        // with the same text in its tool tip.
        if (finding.protectionReason) {
            const QString text = boundedLine(*finding.protectionReason);
            auto* reason = new ElidedLabel(text, TextStyle::caption, row);
            reason->setObjectName(QStringLiteral("busyReason"));
            reason->setMaximumLines(2);
            reason->setTone(TextTone::secondary);
            reason->setToolTip(plainToolTip(text));
            texts->addWidget(reason);
        }
        layout->addLayout(texts, 1);
        // The pill's label comes from the protection state's key; its symbol and tint come from
        // pillLook.
        const PillLook look = pillLook(finding.protection);
        layout->addWidget(new Pill(L10n::text(L10n::protectionKey(finding.protection)),
                                   QString::fromLatin1(look.symbol), tintColor(look.tint), row));
        busy->contentLayout()->addWidget(row);
    }
    cards_->addWidget(busy);

    auto* engine = card(QStringLiteral("checkmark.shield.fill"), NamedTint::green,
                        QStringLiteral("protected.engine.header"), this);
    // Four fixed lines with keys "protected.engine.1" to "protected.engine.4". This card has no
    // empty state and no footer.
    for (int n = 1; n <= 4; ++n) {
        engine->contentLayout()->addWidget(
            symbolLine(QStringLiteral("checkmark"), palette().color(QPalette::WindowText),
                       L10n::text(QStringLiteral("protected.engine.%1").arg(n)), TextStyle::callout, engine));
    }
    cards_->addWidget(engine);
}

}  // namespace tovra::app
