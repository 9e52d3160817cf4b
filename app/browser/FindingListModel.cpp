/*
 * Serves a list of findings to the list view and keeps its own copies of the model's selection,
 * manual overrides, focused ID and active projects. When the AppModel signals a change, it
 * compares the old copy with the new one and repaints only the affected rows. Row texts are
 * computed lazily per row and cached until that row's finding changes or the list resets. The
 * ID-to-row index is built on demand and dropped on each setFindings. state() reads the copies, so
 * each copy is updated before its rows are announced.
 */
#include "app/browser/FindingListModel.hpp"

#include <algorithm>

#include "app/browser/FindingText.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/model/TextInPlace.hpp"

namespace tovra::app {
namespace {

// Copies the settings' active project paths so a later settings change can be compared against
// them.
ActiveProjects activeProjectsOf(const AppModel& model) {
    const auto& paths = model.settings().activeProjects;
    return {paths.begin(), paths.end()};
}

// True when both lists hold the same IDs in the same order; lists of different lengths give false,
// and two empty lists compare equal.
bool sameIDs(const FindingRefs& a, const FindingRefs& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Finding* x, const Finding* y) { return x->id == y->id; });
}

}  // namespace

FindingListModel::FindingListModel(AppModel& model, QObject* parent)
    : QAbstractListModel(parent),
      model_(model),
      selection_(model.selection()),
      overrides_(model.manualOverrides()),
      focused_(model.focusedFindingID()),
      activeProjects_(activeProjectsOf(model)) {
    connect(&model_, &AppModel::selectionChanged, this, &FindingListModel::followSelection);
    connect(&model_, &AppModel::manualOverridesChanged, this, &FindingListModel::followOverrides);
    connect(&model_, &AppModel::focusedFindingIDChanged, this, &FindingListModel::followFocus);
    connect(&model_, &AppModel::settingsChanged, this, &FindingListModel::followSettings);
    connect(&model_, &AppModel::sessionChanged, this, &FindingListModel::announceAll);
}

void FindingListModel::setFindings(FindingSnapshot snapshot, FindingRefs rows) {
    // Same IDs in the same order keep the row structure, so no model reset is needed and the view
    // keeps its current index.
    if (sameIDs(rows_, rows)) {
        // The same findings: only rows whose finding changed are drawn again.
        const FindingSnapshot previous = std::exchange(snapshot_, std::move(snapshot));
        const FindingRefs before = std::exchange(rows_, std::move(rows));
        rowByID_.reset();
        for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
            const auto at = static_cast<std::size_t>(row);
            // A row is redrawn only when its pointer changed and the findings compare unequal; an
            // unchanged pointer skips the value comparison. Clearing the cached texts makes
            // texts() rebuild them.
            if (before[at] != rows_[at] && !(*before[at] == *rows_[at])) {
                texts_[at].reset();
                emit dataChanged(index(row), index(row));
            }
        }
        return;
    }
    // A different set or order of findings resets the whole model; the text cache is resized to
    // the new row count with every slot empty.
    beginResetModel();
    snapshot_ = std::move(snapshot);
    rows_ = std::move(rows);
    texts_.assign(rows_.size(), std::nullopt);
    rowByID_.reset();
    endResetModel();
}

int FindingListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant FindingListModel::data(const QModelIndex& index, int role) const {
    // Rows past the end give an empty variant.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    switch (role) {
        // What the view's type-ahead matches and a screen reader reads: the title as it is read.
        case Qt::DisplayRole: return withoutPlacingMarks(texts(index.row()).title);
        // The accessible text wraps the same title in the localized row-selection phrase.
        case Qt::AccessibleTextRole:
            return L10n::format(QStringLiteral("row.select.accessibility"),
                                {withoutPlacingMarks(texts(index.row()).title)});
        default: return {};
    }
}

RowState FindingListModel::state(int row) const {
    const Finding& shown = finding(row);
    // Built fresh on each call from the local copies, not cached: selected, selectable under the
    // overrides, focused, and the pill from overrides, rules and active projects.
    return {selection_.contains(shown.id), isSelectable(shown, overrides_), focused_ == shown.id,
            rowPill(shown, overrides_, model_.rules(), activeProjects_)};
}

const RowTexts& FindingListModel::texts(int row) const {
    // One cache slot per row, filled on first use and cleared by setFindings or a reset.
    std::optional<RowTexts>& texts = texts_[static_cast<std::size_t>(row)];
    if (!texts) {
        const Finding& shown = finding(row);
        const FindingNames& names = model_.namesOf(shown);
        texts =
            RowTexts{oneLine(names.title), oneLine(subtitleText(shown, names)), L10n::sizeText(shown.size),
                     shown.lastModified ? formattedDate(*shown.lastModified) : QString()};
    }
    return *texts;
}

std::optional<int> FindingListModel::rowOf(std::string_view id) const {
    if (!rowByID_) {
        // Made on first use: a search that refills the list many times over never needs it.
        rowByID_.emplace();
        rowByID_->reserve(rows_.size());
        for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
            rowByID_->emplace(rows_[static_cast<std::size_t>(row)]->id, row);
        }
    }
    // An ID not in the list gives nullopt, so announcing it does nothing.
    const auto found = rowByID_->find(id);
    return found == rowByID_->end() ? std::nullopt : std::optional<int>(found->second);
}

void FindingListModel::announceRow(const std::optional<std::string>& id) {
    if (!id) {
        return;
    }
    if (const auto row = rowOf(*id)) {
        emit dataChanged(index(*row), index(*row));
    }
}

void FindingListModel::announceRowsOf(const FindingIDs& before, const FindingIDs& after) {
    // Walk the symmetric difference: the rows whose membership changed.
    auto a = before.begin();
    auto b = after.begin();
    while (a != before.end() || b != after.end()) {
        if (b == after.end() || (a != before.end() && *a < *b)) {
            announceRow(*a++);
        } else if (a == before.end() || *b < *a) {
            announceRow(*b++);
        } else {
            ++a;
            ++b;
        }
    }
}

void FindingListModel::announceAll() {
    // With no rows, index(0) would be invalid, so nothing is emitted.
    if (!rows_.empty()) {
        emit dataChanged(index(0), index(rowCount() - 1));
    }
}

void FindingListModel::followSelection() {
    FindingIDs after = model_.selection();
    // The copy is replaced before announcing, so state() already sees the new selection when the
    // rows repaint.
    announceRowsOf(std::exchange(selection_, after), after);
}

void FindingListModel::followOverrides() {
    FindingIDs after = model_.manualOverrides();
    announceRowsOf(std::exchange(overrides_, after), after);
}

void FindingListModel::followFocus() {
    const std::optional<std::string> before = std::exchange(focused_, model_.focusedFindingID());
    // Both the old and the new focused rows are repainted; either may be empty or absent from this
    // list, and announceRow ignores those.
    if (before != focused_) {
        announceRow(before);
        announceRow(focused_);
    }
}

void FindingListModel::followSettings() {
    ActiveProjects after = activeProjectsOf(model_);
    // Active projects can change any row's pill, so all rows are announced, but only when the set
    // actually changed.
    if (after != activeProjects_) {
        activeProjects_ = std::move(after);
        announceAll();
    }
}

}  // namespace tovra::app
