#pragma once

// A plain-text label of one line, or of up to `maximumLines` lines wrapped anywhere (for paths, which
// have no spaces to wrap at), that elides in the middle when its text does not fit, so both the start
// and the end of a long name or path stay readable. Control characters show as U+FFFD (see `oneLine`).
// The full text is its accessible name; a tooltip, when wanted, is set by the owner.

#include <QFont>
#include <QString>
#include <QWidget>

#include "app/shell/Labels.hpp"
#include "app/shell/TextStyles.hpp"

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
    /// The lines asked for in the last size hint.
    mutable int hintedLines_ = 1;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

/// The lines `text` takes in `font` when wrapped anywhere at `width`.
[[nodiscard]] int wrappedLineCount(const QString& text, const QFont& font, int width);

/// `text` with as little of its middle replaced by "…" as lets it fit in `lines` lines of `width` when
/// wrapped anywhere; `text` itself when it fits.
[[nodiscard]] QString middleElided(const QString& text, const QFont& font, int width, int lines);

}  // namespace tovra::app
