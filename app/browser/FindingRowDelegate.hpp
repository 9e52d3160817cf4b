#pragma once

// Paints the rows of a FindingListModel: the selection checkbox, the category icon (when shown), the
// title with its status pill, the subtitle, and the size with the date of last change; a focused row
// on a faint accent wash, a hovered one on a fainter wash of the text colour.
//
// Clicks are handled here. A click on the checkbox asks the app model to toggle the finding (the model
// decides whether it may) and goes no further, so it never moves the focus or the list's current row;
// a double-click toggles once. With `focusOnClick`, a click on the rest of the row focuses the finding,
// or clears the focus when it is focused already.
// Row heights come from the font metrics of the text styles, so they follow the desktop's font size.

#include <QFontMetrics>
#include <QStyledItemDelegate>

namespace tovra::app {

class FindingListModel;

class FindingRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    struct Options {
        /// Whether the category icon is drawn; without it the row starts further in.
        bool showIcon = true;
        /// Whether a click on the row's body focuses the finding (the browsing lists).
        bool focusOnClick = true;
        /// Each row but the first has a divider above it, from this far in; with `dividerAboveFirst`
        /// the first row has one too.
        int dividerInset = 60;
        bool dividerAboveFirst = false;
    };

    explicit FindingRowDelegate(Options options, QObject* parent = nullptr);

    [[nodiscard]] const Options& options() const { return options_; }

    /// Where the checkbox of the row in `rowRect` is drawn (and takes clicks).
    [[nodiscard]] QRect checkboxRect(const QRect& rowRect) const;
    /// The height of every row.
    [[nodiscard]] int rowHeight() const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    static constexpr int kIconSize = 26;
    static constexpr int kSpacing = 12;

private:
    [[nodiscard]] int leadingInset() const { return options_.showIcon ? 12 : 32; }

    Options options_;
};

/// The title as a row draws it in `width` of the title's font (`metrics`): one line, cut at its end when
/// it is too long (its subtitle is cut in the middle instead, where names and owners keep both ends), the
/// names it keeps still in their places (`elidedInPlace`).
[[nodiscard]] QString rowTitleText(const QString& title, const QFontMetrics& metrics, int width);

/// The row's checkbox tooltip key: "row.select.help" when selectable, else "row.locked.help" when its
/// rule allows manual trashing, else "row.notSelectable.help".
[[nodiscard]] QString checkboxHelpKey(bool selectable, bool manualTrashAllowed);

}  // namespace tovra::app
