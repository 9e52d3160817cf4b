/*
 * Exposes finding lists and press areas to assistive technology through a Qt accessibility
 * factory. browserAccessible gives Qt a FindingListAccessible for a FindingList and a
 * PressAreaAccessible for a PressArea, and declines every other object. The list interface creates
 * one RowAccessible per row index only when a row is first asked for, keeps its registered id, and
 * deletes all those ids when it is destroyed. Each row reads its text, bounds and state from the
 * list's model at the moment of the call. A row's press action goes through pressRow, which acts
 * on the AppModel.
 */
#include "app/browser/BrowserAccessibility.hpp"

#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPointer>

#include <optional>
#include <string>
#include <vector>

#include "app/browser/FindingList.hpp"
#include "app/browser/FindingListModel.hpp"
#include "app/model/AppModel.hpp"

namespace tovra::app {
namespace {

/// Does what a click on the row's body does; in lists whose clicks do not focus, toggles its checkbox.
void pressRow(const FindingList& list, int row) {
    // The delegate's focusOnClick option decides the result. Without it, the press toggles the
    // finding's selection. With it, the press focuses the finding, and a press on the finding that
    // is already focused clears the focus.
    const FindingListModel& model = list.listModel();
    const Finding& finding = model.finding(row);
    AppModel& app = model.appModel();
    if (!list.rowDelegate().options().focusOnClick) {
        app.toggleSelection(finding);
        return;
    }
    const bool focused = app.focusedFindingID() == finding.id;
    app.setFocusedFindingID(focused ? std::nullopt : std::optional<std::string>(finding.id));
}

/// One row of a finding list. It holds the row number, not the finding: a new list keeps it valid.
class RowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // list_ is a QPointer, so it becomes null when the list is destroyed; isValid and window rely
    // on that.
    RowAccessible(FindingList& list, int row) : list_(&list), row_(row) {}

    // child() only creates rows from 0 upward, so only the upper bound is checked. A row past the
    // end after the list shrinks reports invalid until rows return.
    [[nodiscard]] bool isValid() const override { return list_ && row_ < list_->listModel().rowCount(); }
    // No QObject backs a row, so its lifetime rests on the id that FindingListAccessible
    // registers.
    [[nodiscard]] QObject* object() const override { return nullptr; }
    [[nodiscard]] QWindow* window() const override {
        return list_ ? list_->window()->windowHandle() : nullptr;
    }
    [[nodiscard]] QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    [[nodiscard]] QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(list_.data());
    }
    [[nodiscard]] QAccessibleInterface* child(int) const override { return nullptr; }
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    [[nodiscard]] QString text(QAccessible::Text kind) const override {
        if (!isValid()) {
            return {};
        }
        const QModelIndex index = list_->listModel().index(row_);
        switch (kind) {
            // Name and description come from the model's accessible roles, so the row is announced
            // with the text that the model formats for it.
            case QAccessible::Name: return index.data(Qt::AccessibleTextRole).toString();
            case QAccessible::Description: return index.data(Qt::AccessibleDescriptionRole).toString();
            default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    [[nodiscard]] QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        // visualRect is in viewport coordinates, and mapping its top-left corner through the
        // viewport gives the screen rectangle that clients expect.
        const QRect shown = list_->visualRect(list_->listModel().index(row_));
        return {list_->viewport()->mapToGlobal(shown.topLeft()), shown.size()};
    }
    [[nodiscard]] QAccessible::Role role() const override { return QAccessible::Button; }

    [[nodiscard]] QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const FindingListModel& model = list_->listModel();
        const QModelIndex index = model.index(row_);
        state.focusable = true;
        state.selectable = true;
        state.selected = model.state(row_).focused;
        // Keyboard focus is separate from the focused finding: it needs the list to have focus and
        // its current index to be this row.
        state.focused = list_->hasFocus() && list_->currentIndex() == index;
        // A row that is scrolled outside the viewport, or that sits in a hidden list, reports
        // invisible.
        state.invisible =
            !list_->isVisible() || !list_->viewport()->rect().intersects(list_->visualRect(index));
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // Only the action interface is offered; every other interface type gets nullptr.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    [[nodiscard]] QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        // A press on a row index that is no longer valid does nothing.
        if (action == pressAction() && isValid()) {
            pressRow(*list_, row_);
        }
    }
    [[nodiscard]] QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<FindingList> list_;
    int row_;
};

/// A finding list: its children are its rows.
class FindingListAccessible final : public QAccessibleWidget {
public:
    explicit FindingListAccessible(FindingList& list) : QAccessibleWidget(&list, QAccessible::List) {}

    // Qt holds the row interfaces by the ids registered in child(), so they are deleted here and
    // none outlives the list interface that made them.
    ~FindingListAccessible() override {
        for (const QAccessible::Id id : rows_) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    // Every model row counts as a child, whether or not its interface has been created yet.
    [[nodiscard]] int childCount() const override { return list().listModel().rowCount(); }

    [[nodiscard]] QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        const auto at = static_cast<std::size_t>(index);
        // rows_ grows on demand, and 0 marks an index that has no interface yet, so each row
        // interface is made at most once per list interface.
        if (at >= rows_.size()) {
            rows_.resize(at + 1, 0);
        }
        if (rows_[at] == 0) {
            rows_[at] = QAccessible::registerAccessibleInterface(new RowAccessible(list(), index));
        }
        return QAccessible::accessibleInterface(rows_[at]);
    }

    // A linear search over the cache; a row that child() never created is not found and gives -1.
    [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t at = 0; at < rows_.size(); ++at) {
            if (rows_[at] != 0 && QAccessible::accessibleInterface(rows_[at]) == child) {
                return static_cast<int>(at);
            }
        }
        return -1;
    }

    [[nodiscard]] QAccessibleInterface* childAt(int x, int y) const override {
        // x and y are global screen coordinates, so they are mapped into the viewport before
        // indexAt hit-tests them.
        const QPoint inViewport = list().viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = list().indexAt(inViewport);
        return index.isValid() ? child(index.row()) : nullptr;
    }

    [[nodiscard]] QAccessibleInterface* focusChild() const override {
        const QModelIndex current = list().currentIndex();
        // Reports a focus child only while the list itself has keyboard focus.
        return list().hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }

private:
    // widget() is the FindingList passed to the constructor, which is why the static_cast holds.
    [[nodiscard]] FindingList& list() const { return *static_cast<FindingList*>(widget()); }

    // mutable because child() is const in the interface but fills this cache.
    mutable std::vector<QAccessible::Id> rows_;
};

class PressAreaAccessible final : public QAccessibleWidget {
public:
    explicit PressAreaAccessible(PressArea& area) : QAccessibleWidget(&area, QAccessible::Button) {}

    [[nodiscard]] QStringList actionNames() const override {
        // The press action comes first, ahead of the widget's inherited actions.
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            static_cast<PressArea*>(widget())->press();
            return;
        }
        // Any other action name goes on to QAccessibleWidget.
        QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* browserAccessible(const QString&, QObject* object) {
    if (auto* list = qobject_cast<FindingList*>(object)) {
        return new FindingListAccessible(*list);
    }
    if (auto* area = qobject_cast<PressArea*>(object)) {
        return new PressAreaAccessible(*area);
    }
    // Returning nullptr declines the object and leaves it to Qt's other factories.
    return nullptr;
}

}  // namespace

void installBrowserAccessibility() {
    // Qt keeps a factory once, however often it is installed.
    QAccessible::installFactory(browserAccessible);
}

PressArea::PressArea(QWidget* parent) : QWidget(parent) {
    // Each press area installs the factory before Qt can ask for its accessible interface.
    installBrowserAccessibility();
}

void PressArea::mousePressEvent(QMouseEvent* event) {
    // Taken, so the press does not reach the widgets below; the click acts on its release.
    event->accept();
}

void PressArea::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left-button release inside the area counts, so dragging out before releasing cancels
    // the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit pressed();
    }
    // The release is accepted either way, so it does not go on to the parent.
    event->accept();
}

}  // namespace tovra::app
