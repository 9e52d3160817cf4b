/*
 * Serves the sidebar's rows from one fixed table of section headers and pages, and looks up the
 * localized text for each role only when a view asks for it. Headers report no flags, so views
 * skip them, while page rows are enabled and selectable; `row` and `item` translate between table
 * positions and pages. The recommendations badge is the only mutable state:
 * `setRecommendationCount` stores it and announces a change on that one row, and `refreshTexts`
 * announces every row's texts after the language changes.
 */
#include "app/shell/SidebarModel.hpp"

#include <array>
#include <variant>

#include "app/model/L10n.hpp"

namespace tovra::app {
namespace {

// A section header row holds only the localization key of its caption.
struct Header {
    const char* key;
};

// Three sections of two pages each.
using Row = std::variant<Header, SidebarItem>;
// Table order is row order: headers sit at rows 0, 3 and 6, so, for example, recommendations is
// row 2 and history is row 8.
const std::array<Row, 9> kRows{
    Header{"sidebar.section.overview"}, SidebarItem::summary,    SidebarItem::recommendations,
    Header{"sidebar.section.explore"},  SidebarItem::largeFiles, SidebarItem::appsProjects,
    Header{"sidebar.section.safety"},   SidebarItem::protected_, SidebarItem::history,
};

// Builds the localization key of a page label by putting "sidebar." in front of the page's stored
// text.
QString labelKey(SidebarItem item) {
    return QStringLiteral("sidebar.") + QString::fromLatin1(storedText(item).data());
}

}  // namespace

SidebarModel::SidebarModel(QObject* parent) : QAbstractListModel(parent) {
}

int SidebarModel::rowCount(const QModelIndex& parent) const {
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(kRows.size());
}

QVariant SidebarModel::data(const QModelIndex& index, int role) const {
    // Invalid or out-of-range indices get an empty QVariant for every role.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const Row& row = kRows[static_cast<std::size_t>(index.row())];
    // Headers answer with their caption, true for HeaderRole, a zero badge and an empty symbol, so
    // the delegate can ask both kinds of row the same questions.
    if (const auto* header = std::get_if<Header>(&row)) {
        switch (role) {
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole: return L10n::text(QString::fromLatin1(header->key));
            case HeaderRole: return true;
            case BadgeRole: return 0;
            case SymbolRole: return QString();
            default: return {};
        }
    }
    const SidebarItem item = std::get<SidebarItem>(row);
    // Only the recommendations page carries a badge; every other page reports 0, which the
    // delegate draws as no badge.
    const qint64 badge = item == SidebarItem::recommendations ? recommendationCount_ : 0;
    switch (role) {
        case Qt::DisplayRole: return L10n::text(labelKey(item));
        case Qt::AccessibleTextRole:
            // Screen readers hear the count after the label, for example "<label>, 3", and only
            // the label when the count is 0 or less.
            return badge > 0 ? QStringLiteral("%1, %2").arg(L10n::text(labelKey(item))).arg(badge)
                             : L10n::text(labelKey(item));
        case HeaderRole: return false;
        case BadgeRole: return badge;
        case SymbolRole: return symbol(item);
        default: return {};
    }
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || !item(index.row())) {
        // Neither selectable nor enabled: clicks and the arrow keys pass over a header.
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// Linear search over the table; returns -1 for a value that no page row holds.
int SidebarModel::row(SidebarItem item) const {
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        if (const auto* page = std::get_if<SidebarItem>(&kRows[i]); page && *page == item) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::optional<SidebarItem> SidebarModel::item(int row) const {
    if (row < 0 || row >= rowCount()) {
        return std::nullopt;
    }
    if (const auto* page = std::get_if<SidebarItem>(&kRows[static_cast<std::size_t>(row)])) {
        return *page;
    }
    return std::nullopt;
}

void SidebarModel::setRecommendationCount(std::int64_t count) {
    // Skipping an unchanged count spares the views a repaint.
    if (count == recommendationCount_) {
        return;
    }
    recommendationCount_ = count;
    // Only the recommendations row is announced, and only for the two roles that depend on the
    // badge.
    const QModelIndex changed = index(row(SidebarItem::recommendations));
    emit dataChanged(changed, changed, {BadgeRole, Qt::AccessibleTextRole});
}

void SidebarModel::refreshTexts() {
    // Covers all nine rows, headers included, since both kinds carry translated text.
    emit dataChanged(index(0), index(rowCount() - 1), {Qt::DisplayRole, Qt::AccessibleTextRole});
}

// The names returned here are keys of the table in SymbolIcons; an enum value outside the switch
// falls through to an empty name.
QString SidebarModel::symbol(SidebarItem item) {
    switch (item) {
        case SidebarItem::summary: return QStringLiteral("gauge.with.dots.needle.33percent");
        case SidebarItem::recommendations: return QStringLiteral("sparkles");
        case SidebarItem::largeFiles: return QStringLiteral("doc.richtext");
        case SidebarItem::appsProjects: return QStringLiteral("square.stack.3d.up");
        case SidebarItem::protected_: return QStringLiteral("lock.shield");
        case SidebarItem::history: return QStringLiteral("clock.arrow.circlepath");
    }
    return {};
}

}  // namespace tovra::app
