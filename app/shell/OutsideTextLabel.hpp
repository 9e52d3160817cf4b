#pragma once

// A plain-text label for text that comes from outside (a service's answer, an error text, a file name,
// a tool's output). It wraps at word boundaries and, where one word is longer than the line, anywhere
// inside it, so no text can make it wider than its place; its height follows its width. A selectable one
// takes the mouse (drag to select, double-click for a word), Ctrl+A, Ctrl+C and a context menu with
// copy and select all.
//
// Wrapping anywhere keeps a long word from stalling the layout only when the text is bounded too: cut
// outside text with `boundedText` before it gets here.

#include <QClipboard>
#include <QLabel>
#include <QTextLayout>

#include <map>
#include <memory>
#include <optional>

#include "app/shell/TextStyles.hpp"

namespace tovra::app {

class OutsideTextLabel : public QLabel {
    Q_OBJECT

public:
    OutsideTextLabel(const QString& text, TextStyle style, QWidget* parent = nullptr,
                     std::optional<QFont::Weight> weight = std::nullopt);
    ~OutsideTextLabel() override;

    /// Off at first. A selectable label takes the keyboard focus (Tab reaches it) and shows an I-beam.
    void setSelectable(bool selectable);
    [[nodiscard]] bool isSelectable() const { return selectable_; }

    /// The selected part of `text()`; empty without a selection.
    [[nodiscard]] QString selectedText() const;
    /// Selects the whole text (selectable labels only).
    void selectAll();

    /// The lines the text takes at the label's current width.
    [[nodiscard]] int lineCount() const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    /// As wide as the text on one line, but at most 80 average characters; as high as it then needs.
    [[nodiscard]] QSize sizeHint() const override;
    /// A few characters wide, one line high.
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    /// The text as laid out at `textWidth` (the contents' width), built again when the text, the font
    /// or the width changed.
    [[nodiscard]] const QTextLayout& layoutAt(int textWidth) const;
    /// The height of the text at `textWidth`, remembered per width until the text or font change.
    [[nodiscard]] int textHeightAt(int textWidth) const;
    /// Forgets what was laid out when the text, the font or the alignment changed since.
    void followText() const;
    /// Where the text's top left corner is drawn.
    [[nodiscard]] QPointF textOrigin() const;
    /// The text position under `point`.
    [[nodiscard]] int positionAt(const QPoint& point) const;
    void copySelection(QClipboard::Mode mode) const;

    bool selectable_ = false;
    bool dragging_ = false;
    int anchor_ = 0;
    int cursor_ = 0;

    struct Cache {
        QString text;
        QFont font;
        Qt::Alignment alignment;
        /// The text with its line breaks as the layout takes them.
        QString shown;
        std::map<int, int> heights;
        std::optional<int> singleLineWidth;
        int layoutWidth = -1;
        std::unique_ptr<QTextLayout> layout;
    };
    mutable Cache cache_;
};

}  // namespace tovra::app
