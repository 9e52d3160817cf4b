#pragma once

// A list of findings for a list view painted by FindingRowDelegate: one row per finding, no widget per
// row. The rows point into a snapshot the model shares (see FindingRefs).
//
// The model is reset only when the list of findings changes. A new snapshot of the same findings
// changes the rows whose finding changed; a change of the app model's selection, manual overrides,
// focused finding, rules or active projects announces `dataChanged` for the rows it touches, nothing
// more.

#include <QAbstractListModel>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "TovraCore/engine/Ranking.hpp"
#include "app/browser/Badges.hpp"
#include "app/browser/FindingRefs.hpp"
#include "app/model/SelectionRules.hpp"

namespace tovra::app {

class AppModel;

/// What a row shows beyond its finding.
struct RowState {
    bool selected = false;
    bool selectable = false;
    bool focused = false;
    std::optional<Badge> pill;

    friend bool operator==(const RowState&, const RowState&) = default;
};

/// The texts of a row as drawn, made once per finding shown from its names as the app model cut and
/// placed them once (dates and sizes go through the locale's formatters).
struct RowTexts {
    QString title;
    QString subtitle;
    QString size;
    QString date;
};

class FindingListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    explicit FindingListModel(AppModel& model, QObject* parent = nullptr);

    /// Shows `rows`, which point into `snapshot`.
    void setFindings(FindingSnapshot snapshot, FindingRefs rows);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    /// Display: the title on one line, as read (without the marks that keep its names in place).
    /// Accessible text: "row.select.accessibility" with that title.
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

    [[nodiscard]] const FindingRefs& rows() const { return rows_; }
    [[nodiscard]] const Finding& finding(int row) const { return *rows_[static_cast<std::size_t>(row)]; }
    [[nodiscard]] RowState state(int row) const;
    /// The row's texts: the title and subtitle on one line, the size text and the date (empty without one).
    [[nodiscard]] const RowTexts& texts(int row) const;
    /// The row of the finding with this id.
    [[nodiscard]] std::optional<int> rowOf(std::string_view id) const;

    [[nodiscard]] AppModel& appModel() const { return model_; }

private:
    void announceRowsOf(const FindingIDs& before, const FindingIDs& after);
    void announceRow(const std::optional<std::string>& id);
    void announceAll();
    void followSelection();
    void followOverrides();
    void followFocus();
    void followSettings();

    AppModel& model_;
    FindingSnapshot snapshot_;
    FindingRefs rows_;
    mutable std::optional<std::unordered_map<std::string_view, int>> rowByID_;
    mutable std::vector<std::optional<RowTexts>> texts_;
    /// What the rows were last drawn with.
    FindingIDs selection_;
    FindingIDs overrides_;
    std::optional<std::string> focused_;
    /// Built once per change of the settings, for every row's recommendation test.
    ActiveProjects activeProjects_;
};

}  // namespace tovra::app
