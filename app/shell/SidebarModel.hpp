#pragma once

// The rows of the sidebar: three section headers, each followed by its pages. Headers cannot be
// selected, so the arrow keys pass over them. Texts are looked up when asked for, so a language change
// only needs `refreshTexts`.

#include <QAbstractListModel>

#include <cstdint>
#include <optional>

#include "app/model/SidebarItem.hpp"

namespace tovra::app {

class SidebarModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        /// The symbol name of a page row; empty for a header.
        SymbolRole = Qt::UserRole + 1,
        /// The badge count of a page row (0 shows no badge).
        BadgeRole,
        /// Whether the row is a section header.
        HeaderRole,
    };

    explicit SidebarModel(QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// The row of a page.
    [[nodiscard]] int row(SidebarItem item) const;
    /// The page of a row; absent for a header.
    [[nodiscard]] std::optional<SidebarItem> item(int row) const;

    /// The recommendations row's badge.
    void setRecommendationCount(std::int64_t count);
    [[nodiscard]] std::int64_t recommendationCount() const { return recommendationCount_; }

    /// Announces every text as changed (after a language change).
    void refreshTexts();

    /// The symbol of a page.
    [[nodiscard]] static QString symbol(SidebarItem item);

private:
    std::int64_t recommendationCount_ = 0;
};

}  // namespace tovra::app
