/*
 * Shows the protected-finding count, the access state and the last scan's issues in one card,
 * rebuilt from nothing on each refresh. Session, settings and access signals go through a
 * coalesced refresh, so a burst of them costs one rebuild, while a direct refresh() call rebuilds
 * at once. Each rebuild creates a new issue disclosure, so whether it is open is kept in
 * showIssues_: the disclosure writes to it and the next rebuild reads it back.
 */
#include "app/dashboard/StatusCard.hpp"

#include <QHBoxLayout>

#include "app/dashboard/ActivationNotifier.hpp"
#include "app/dashboard/DashboardFigures.hpp"
#include "app/dashboard/DashboardPieces.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/CoalescedRefresh.hpp"
#include "app/shell/IconTile.hpp"
#include "app/shell/Labels.hpp"
#include "app/shell/LayoutClearing.hpp"
#include "app/shell/OutsideTextLabel.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {

StatusCard::StatusCard(AppModel& model, ActivationNotifier& activation, QWidget* parent)
    : CardStyle(24, parent), model_(model), refresh_(new CoalescedRefresh([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("statusCard"));
    contentLayout()->setSpacing(12);
    for (const auto signal :
         {&AppModel::sessionChanged, &AppModel::settingsChanged, &AppModel::hasFullDiskAccessChanged}) {
        connect(&model_, signal, refresh_, &CoalescedRefresh::request);
    }
    // Only a card on screen probes when the user comes back to the application.
    connect(&activation, &ActivationNotifier::activated, this, [this] {
        if (isVisible()) {
            model_.refreshFullDiskAccess();
        }
    });
    // Builds the first content immediately instead of waiting for a model signal.
    refresh();
}

void StatusCard::refresh() {
    QVBoxLayout& column = *contentLayout();
    clearLayout(column);
    auto* content = new QWidget(this);
    // Content is capped at kContentWidth (340 pixels) however wide the card grows.
    content->setMaximumWidth(kContentWidth);
    auto* lines = new QVBoxLayout(content);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(
        new IconTile(QStringLiteral("checkmark.shield.fill"), tintColor(NamedTint::green), 26, content));
    header->addWidget(plainLabel(L10n::text(QStringLiteral("status.title")), TextStyle::headline, content),
                      1);
    lines->addLayout(header);

    // The count is the size of the model's protected group, converted to int64 for the format
    // argument.
    const auto protectedCount =
        static_cast<std::int64_t>(model_.findingRefsInGroup(RecommendationGroup::protected_).size());
    auto* protectedLine = symbolLine(QStringLiteral("lock.fill"), tintColor(NamedTint::purple),
                                     L10n::format(QStringLiteral("status.protected"), {protectedCount}),
                                     TextStyle::callout, content);
    protectedLine->setObjectName(QStringLiteral("protectedLine"));
    lines->addWidget(protectedLine);

    // The granted and missing states differ in symbol, tint and text, but both lines share the
    // object name accessLine.
    const bool access = model_.hasFullDiskAccess();
    auto* accessLine =
        access ? symbolLine(QStringLiteral("checkmark.circle.fill"), tintColor(NamedTint::green),
                            L10n::text(QStringLiteral("fda.granted")), TextStyle::callout, content)
               : symbolLine(QStringLiteral("exclamationmark.circle.fill"), tintColor(NamedTint::orange),
                            L10n::text(QStringLiteral("fda.notGranted")), TextStyle::callout, content);
    accessLine->setObjectName(QStringLiteral("accessLine"));
    lines->addWidget(accessLine);

    // The vector is static, so the reference below still points to a live empty vector when there
    // is no session. With no session or no issues, neither the partial line nor the list is added.
    static const std::vector<ScanIssue> kNoIssues;
    const std::vector<ScanIssue>& issues = model_.session() ? model_.session()->issues : kNoIssues;
    if (!issues.empty()) {
        // L10n::plural picks the wording from the issue count, so one issue and three issues read
        // differently.
        auto* partial = symbolLine(
            QStringLiteral("info.circle.fill"), tintColor(NamedTint::yellow),
            L10n::plural(QStringLiteral("status.partial"), static_cast<std::int64_t>(issues.size())),
            TextStyle::callout, content);
        partial->setObjectName(QStringLiteral("partialLine"));
        lines->addWidget(partial);
        auto* list =
            new Disclosure(L10n::text(QStringLiteral("status.showIssues")), TextStyle::callout, content);
        list->setObjectName(QStringLiteral("issueList"));
        list->contentLayout()->setSpacing(8);
        for (const QString& message : listedIssueMessages(issues)) {
            // Issue messages hold paths and tool output: plain text only, wrapped inside a long word.
            auto* row = paneLabel(message, TextStyle::caption, list);
            row->setObjectName(QStringLiteral("issueRow"));
            setTextTone(*row, TextTone::secondary);
            list->contentLayout()->addWidget(row);
        }
        // Reopens the list as the user left it before the rebuild; the connection below records
        // each later toggle.
        list->setExpanded(showIssues_);
        connect(list, &Disclosure::expandedChanged, this, [this](bool expanded) { showIssues_ = expanded; });
        lines->addWidget(list);
    }
    column.addWidget(content);
    // Linux has no settings pane that grants access, so the card offers no button to open one.
    column.addStretch(1);
}

}  // namespace tovra::app
