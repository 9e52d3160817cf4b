#pragma once

// The large-files page: the page header with the threshold in its subtitle and, when the filtered list
// is not empty, its count and on-disk size; then one card of rows (each with its category icon), or the
// "empty.title" placeholder with the text of `emptyKey` when nothing is found or matches the search.

#include <QLabel>

#include "app/browser/FindingPage.hpp"
#include "app/browser/FindingRefs.hpp"

namespace tovra::app {

class FindingList;

class FindingListView final : public FindingPage {
    Q_OBJECT

public:
    FindingListView(AppModel& model, QString emptyKey, QWidget* parent = nullptr);

    [[nodiscard]] FindingList& list() const { return *list_; }
    [[nodiscard]] QLabel& trailingLabel() const { return *trailing_; }

private:
    void takeLists() override;
    void layOutLists() override;

    QString emptyKey_;
    QLabel* trailing_;
    QWidget* card_;
    FindingList* list_;
    FindingSnapshot snapshot_;
};

}  // namespace tovra::app
