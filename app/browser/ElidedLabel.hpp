#pragma once

// A plain-text label of one line, or of up to `maximumLines` lines wrapped anywhere (for paths, which
// have no spaces to wrap at), that elides in the middle when its text does not fit, so both the start
// and the end of a long name or path stay readable. Eliding at the end instead suits sentences: their
// lines then break between words. Control characters show as U+FFFD (see `oneLine`). The full text is
// its accessible name; a tooltip, when wanted, is set by the owner.

#include <QFont>
#include <QString>
#include <QWidget>

#include "app/shell/Labels.hpp"
#include "app/shell/TextStyles.hpp"
#include "app/shell/WrapAnywhereLabel.hpp"

namespace tovra::app {

class ElidedLabel final : public QWidget {
    Q_OBJECT

public:
    ElidedLabel(const QString& text, TextStyle style, QWidget* parent = nullptr,
                std::optional<QFont::Weight> weight = std::nullopt);

    void setText(const QString& text);
    /// The text as given (control characters replaced).
    [[nodiscard]] const QString& text() const { return text_; }
    /// The text as drawn at the current width.
    [[nodiscard]] QString shownText() const;

    /// Wraps to at most this many lines (1 by default) before eliding.
    void setMaximumLines(int lines);
    /// Where a text that does not fit loses characters: the middle (the default) or the end.
    void setElideMode(Qt::TextElideMode mode);

    void setTone(TextTone tone);
    void setAlignment(Qt::Alignment alignment);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// The lines `shownText` takes at the current width.
    [[nodiscard]] int shownLines() const;

    QString text_;
    int maximumLines_ = 1;
    Qt::TextElideMode elideMode_ = Qt::ElideMiddle;
    /// The lines asked for in the last size hint.
    mutable int hintedLines_ = 1;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

/// `text` wrapped between words (anywhere inside a word longer than the line) into at most `lines`
/// lines of `width`, the last one cut at its end with "…" when more would be needed; the lines joined
/// by line breaks.
[[nodiscard]] QString endElided(const QString& text, const QFont& font, int width, int lines);

}  // namespace tovra::app
