#pragma once

// The plain-text label for any text that may be long or hold parts from outside (a service's answer,
// an error text, a file name, a path, a digest, a rule's text naming a path). It wraps at word
// boundaries and, where one word is longer than the line, anywhere inside it, so no text can make it
// wider than its place. It lays its text out once (per width) and paints only the lines in view. A
// selectable one takes the mouse (drag to select, double-click for a word), Ctrl+A, Ctrl+C, a context
// menu with copy and select all, and the keyboard focus (Tab reaches it, and a ring shows it).
//
// Two options: at most a number of lines, eliding the middle of the text (for paths, whose start and
// end both matter; a copy of a selection across the "…" gives the characters it stands for), and a
// height taken from the width it was last given rather than asked for each width (for a narrow
// scrolling pane of nested layouts). A text that stands for something it shortens (a path shown from
// the home and cut) can give that whole when all of it is copied.
//
// Wrapping anywhere keeps a long word from stalling the layout only when the text is bounded too: cut
// outside text with `boundedText` before it gets here.

#include <QClipboard>
#include <QLabel>
#include <QPointer>
#include <QTextLayout>

#include <map>
#include <memory>
#include <optional>

#include "app/shell/FocusRing.hpp"
#include "app/shell/MiddleElision.hpp"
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

    /// Keeps to at most `lines` lines, wrapping anywhere and eliding the middle of the text where it
    /// needs more; 0, the default, shows every line.
    void setMaximumLines(int lines);

    /// Off at first: the label's height follows the width its layout offers (height for width). On, it
    /// asks for no width of its own and for the height of its text at the width it was last given (a
    /// guess of 300 pixels before the first), and asks its layout again when it gets another width.
    void setHeightFromLastWidth(bool on);

    /// The text as shown at the label's current width: the text, or with a maximum of lines its middle
    /// elision.
    [[nodiscard]] QString shownText() const;

    /// The selected part of `text()` (across a "…", what it stands for), without the marks that keep
    /// a path's names in place (`withoutPlacingMarks`); empty without a selection.
    [[nodiscard]] QString selectedText() const;
    /// What a copy of the whole text gives, where the text stands for something it shortens (a path
    /// shown from the home and cut, copied whole as the system names it); a copy of a part gives the
    /// characters selected. Empty, the default: the text.
    void setWholeCopy(const QString& text);
    /// Selects the whole text (selectable labels only).
    void selectAll();
    /// Selects the shown characters from `start` to `end`, as a drag over them does (selectable labels
    /// only).
    void selectShown(int start, int end);

    /// The lines the text takes at the label's current width.
    [[nodiscard]] int lineCount() const;

    [[nodiscard]] bool hasHeightForWidth() const override { return !heightFromLastWidth_; }
    [[nodiscard]] int heightForWidth(int width) const override;
    /// As wide as the text on one line, but at most 80 average characters; as high as it then needs.
    /// With the height from the last width: no width, and the height at that width.
    [[nodiscard]] QSize sizeHint() const override;
    /// A few characters wide, one line high; with the height from the last width, the size hint.
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    /// The width the text is laid out in now.
    [[nodiscard]] int textWidth() const;
    /// The text as laid out at `textWidth` (the contents' width), built again when the text, the font
    /// or the width changed.
    [[nodiscard]] const QTextLayout& layoutAt(int textWidth) const;
    /// The height of the text at `textWidth`, remembered per width until the text or font change.
    [[nodiscard]] int textHeightAt(int textWidth) const;
    /// Forgets what was laid out when the text, the font, the alignment or the options changed since.
    void followText() const;
    /// Where the text's top left corner is drawn.
    [[nodiscard]] QPointF textOrigin() const;
    /// The position in the shown text under `point`.
    [[nodiscard]] int positionAt(const QPoint& point) const;
    /// A position in the shown text as a position in the text, and back (`end`: the end of a range).
    [[nodiscard]] int inText(int shownPosition) const;
    [[nodiscard]] int inShown(int textPosition, bool end) const;
    void copySelection(QClipboard::Mode mode) const;
    /// Shows the focus ring while the label is selectable and holds the focus that the keyboard moved;
    /// takes it away otherwise.
    void followFocus();

    /// The focus ring while it shows; it lies in a parent, which may delete it first.
    QPointer<FocusRing> ring_;
    bool selectable_ = false;
    bool dragging_ = false;
    int maximumLines_ = 0;
    bool heightFromLastWidth_ = false;
    QString wholeCopy_;
    int lastWidth_ = 0;
    /// The selection, as positions in the text.
    int anchor_ = 0;
    int cursor_ = 0;

    struct Cache {
        QString text;
        QFont font;
        Qt::Alignment alignment;
        int maximumLines = 0;
        std::map<int, int> heights;
        std::optional<int> singleLineWidth;
        int layoutWidth = -1;
        /// What the layout shows: the text, or its middle elision at `layoutWidth`.
        QString shown;
        std::optional<ElidedEnds> ends;
        std::unique_ptr<QTextLayout> layout;
    };
    mutable Cache cache_;
};

/// A label for a narrow scrolling pane (the inspector): its height from the width it was last given.
[[nodiscard]] OutsideTextLabel* paneLabel(const QString& text, TextStyle style, QWidget* parent,
                                          std::optional<QFont::Weight> weight = std::nullopt);

}  // namespace tovra::app
