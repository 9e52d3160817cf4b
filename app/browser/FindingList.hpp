#pragma once

// The list view of the finding lists: a FindingListModel painted by a FindingRowDelegate, every row of
// one height. Space toggles the current row's checkbox and, in the lists whose clicks focus, Return
// focuses its finding, as the mouse does.
//
// With `fitsContents` the list is as tall as its rows and never scrolls by itself: the page around it
// scrolls, and only the rows in sight are painted. Such a list opens and closes through `revealed`, the
// part of its height it shows (hidden at 0), which the shared spring animates.

#include <QListView>

#include "app/browser/FindingRowDelegate.hpp"

namespace tovra::app {

class AppModel;
class FindingListModel;

class FindingList final : public QListView {
    Q_OBJECT
    Q_PROPERTY(qreal revealed READ revealed WRITE setRevealed)

public:
    FindingList(AppModel& model, FindingRowDelegate::Options options, bool fitsContents,
                QWidget* parent = nullptr);

    [[nodiscard]] FindingListModel& listModel() const { return *model_; }
    [[nodiscard]] FindingRowDelegate& rowDelegate() const { return *delegate_; }

    [[nodiscard]] qreal revealed() const { return revealed_; }
    /// Shows this part (0 to 1) of the rows' height; hidden at 0.
    void setRevealed(qreal fraction);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitRows();

    FindingListModel* model_;
    FindingRowDelegate* delegate_;
    bool fitsContents_;
    qreal revealed_ = 1.0;
};

}  // namespace tovra::app
