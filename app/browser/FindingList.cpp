/*
 * Sets up a list view over a FindingListModel painted by a FindingRowDelegate. When it fits its
 * contents, it keeps a fixed height of row count × row height × revealed fraction, and refits on
 * resets, inserts, removals and font changes. Space and Return are handled here before the base
 * view sees them, and reach the AppModel through the list model.
 */
#include "app/browser/FindingList.hpp"

#include <QKeyEvent>

#include <algorithm>

#include "app/browser/BrowserAccessibility.hpp"
#include "app/browser/FindingListModel.hpp"
#include "app/model/AppModel.hpp"

namespace tovra::app {

FindingList::FindingList(AppModel& model, FindingRowDelegate::Options options, bool fitsContents,
                         QWidget* parent)
    : QListView(parent),
      model_(new FindingListModel(model, this)),
      delegate_(new FindingRowDelegate(options, this)),
      fitsContents_(fitsContents) {
    installBrowserAccessibility();
    setModel(model_);
    setItemDelegate(delegate_);
    setUniformItemSizes(true);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    if (fitsContents_) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Each of these changes the row count and so the fixed height; a plain data change keeps
        // the count and needs no refit.
        connect(model_, &QAbstractItemModel::modelReset, this, &FindingList::fitRows);
        connect(model_, &QAbstractItemModel::rowsInserted, this, &FindingList::fitRows);
        connect(model_, &QAbstractItemModel::rowsRemoved, this, &FindingList::fitRows);
        fitRows();
    }
}

QSize FindingList::sizeHint() const {
    if (!fitsContents_) {
        return QListView::sizeHint();
    }
    // Example: 12 rows 40 pixels tall at revealed 0.5 ask for 240 pixels; the width stays the base
    // view's.
    return {QListView::sizeHint().width(), qRound(model_->rowCount() * delegate_->rowHeight() * revealed_)};
}

QSize FindingList::minimumSizeHint() const {
    return fitsContents_ ? QSize(0, sizeHint().height()) : QListView::minimumSizeHint();
}

void FindingList::setRevealed(qreal fraction) {
    revealed_ = std::clamp(fraction, 0.0, 1.0);
    fitRows();
    // At exactly 0 the list is hidden, so a closed list takes no space in the layout.
    setVisible(revealed_ > 0);
}

void FindingList::fitRows() {
    setFixedHeight(qRound(model_->rowCount() * delegate_->rowHeight() * revealed_));
    updateGeometry();
}

void FindingList::changeEvent(QEvent* event) {
    // The height is refitted on a font change before the base class handles the event.
    if (event->type() == QEvent::FontChange && fitsContents_) {
        fitRows();
    }
    QListView::changeEvent(event);
}

void FindingList::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    // Only unmodified keys with a valid current row are taken; anything else goes on to the base
    // view's navigation and type-ahead.
    if (current.isValid() && event->modifiers() == Qt::NoModifier) {
        AppModel& app = model_->appModel();
        const Finding& finding = model_->finding(current.row());
        if (event->key() == Qt::Key_Space) {
            app.toggleSelection(finding);
            return;
        }
        // Return focuses only in lists whose delegate options focus on click; elsewhere it falls
        // through to the base view.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            delegate_->options().focusOnClick) {
            app.setFocusedFindingID(finding.id);
            return;
        }
    }
    QListView::keyPressEvent(event);
}

}  // namespace tovra::app
