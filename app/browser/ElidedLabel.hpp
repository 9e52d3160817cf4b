#pragma once

// A one-line plain-text label that elides in the middle when squeezed, so both the start and the end of
// a long name or path stay readable. Control characters show as U+FFFD (see `oneLine`). The full text is
// its accessible name; a tooltip, when wanted, is set by the owner.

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

    void setTone(TextTone tone);
    void setAlignment(Qt::Alignment alignment);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

}  // namespace tovra::app
