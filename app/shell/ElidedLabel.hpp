#pragma once

// A plain-text label of one line that elides in the middle when its text does not fit, so both the
// start and the end of a long name or path stay readable; or, for sentences, of up to `maximumLines`
// lines that break between words, the last one elided at its end. Control characters show as U+FFFD
// (see `oneLine`). The full text, without the marks that keep its names in place, is its accessible name;
// a tooltip, when wanted, is set by the owner.

#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>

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

    /// Wraps to at most this many lines (1 by default) before eliding; more than one elides at the end.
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

    /// What `shownText` gave, at the width and in the font it was laid out in.
    struct Shown {
        int width;
        QFont font;
        QString text;
    };

    QString text_;
    int maximumLines_ = 1;
    /// Laying out lines is dear, and paints, resizes and size hints all ask for them.
    mutable std::optional<Shown> shown_;
    /// The lines asked for in the last size hint.
    mutable int hintedLines_ = 1;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

/// `text` wrapped between words (anywhere inside a word longer than the line) into at most `lines`
/// lines of `width`, the last one cut at its end with "…" when more would be needed; the lines joined
/// by line breaks. Each line is drawn on its own, so each keeps the marks that keep its names in place
/// whole (`partInPlace`, `elidedInPlace`).
[[nodiscard]] QString endElided(const QString& text, const QFont& font, int width, int lines);

}  // namespace tovra::app
