#pragma once

// A plain-text label for names that may be longer than the line: it wraps at word boundaries and, where
// one word is longer than the line (a digest, a long file name, a path), anywhere inside that word, so
// the name shows whole instead of being cut at the pane's edge. Its height follows its width and it never
// widens its parent. It can be made selectable; a copy gives the text itself, since nothing is inserted
// into it to make the breaks.
//
// With a maximum number of lines it wraps anywhere and keeps to those lines by eliding the middle of the
// text (for paths, whose start and end both matter); a copy of a selection across the "…" then gives the
// characters it stands for.
//
// Outside text (file names, service answers) belongs in it only when bounded first: a very long text is
// laid out in full.

#include <QFont>
#include <QString>
#include <QTextEdit>

#include <optional>

#include "app/shell/TextStyles.hpp"

namespace tovra::app {

class WrapAnywhereLabel final : public QTextEdit {
    Q_OBJECT

public:
    WrapAnywhereLabel(const QString& text, TextStyle style, QWidget* parent = nullptr,
                      std::optional<QFont::Weight> weight = std::nullopt);

    void setText(const QString& text);
    /// The text as given.
    [[nodiscard]] const QString& text() const { return text_; }
    /// The text as laid out at the current width (elided only with a maximum number of lines).
    [[nodiscard]] const QString& shownText() const { return shown_; }

    /// Lets the mouse select the text (and Ctrl+C copy it once clicked); off by default.
    void setSelectable(bool selectable);

    /// Keeps to at most `lines` lines (wrapping anywhere, eliding the middle); 0, the default, shows
    /// every line.
    void setMaximumLines(int lines);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    /// Scrolling (and Ctrl+wheel zooming) is the surrounding page's, never the label's.
    void wheelEvent(QWheelEvent* event) override;
    [[nodiscard]] QMimeData* createMimeDataFromSelection() const override;

private:
    /// What is shown at `width`: the text, or with a maximum number of lines its middle elision.
    [[nodiscard]] QString shownAt(int width) const;
    [[nodiscard]] int heightFor(int width) const;
    void layOut();

    QString text_;
    QString shown_;
    int maximumLines_ = 0;
    int laidOutWidth_ = 0;
    mutable int cachedWidth_ = -1;
    mutable int cachedHeight_ = 0;
};

/// The lines `text` takes in `font` when wrapped anywhere at `width`.
[[nodiscard]] int wrappedLineCount(const QString& text, const QFont& font, int width);

/// How many characters a middle elision keeps from each end of the text.
struct ElidedEnds {
    qsizetype head = 0;
    qsizetype tail = 0;

    friend bool operator==(const ElidedEnds&, const ElidedEnds&) = default;
};

/// The most of `text`, half from each end around a "…", that fits in `lines` lines of `width` when
/// wrapped anywhere (never splitting a surrogate pair); absent when the whole text fits.
[[nodiscard]] std::optional<ElidedEnds> middleElision(const QString& text, const QFont& font, int width,
                                                      int lines);

/// `text` with as little of its middle replaced by "…" as lets it fit in `lines` lines of `width` when
/// wrapped anywhere; `text` itself when it fits.
[[nodiscard]] QString middleElided(const QString& text, const QFont& font, int width, int lines);

}  // namespace tovra::app
