#pragma once

// The card that holds a block of a page: a rounded panel in the palette's base colour with a faint
// border and shadow, as wide as it is offered, its content inset by `padding` on every side.

#include <QVBoxLayout>
#include <QWidget>

namespace tovra::app {

class CardStyle : public QWidget {
    Q_OBJECT

public:
    explicit CardStyle(qreal padding, QWidget* parent = nullptr);

    /// The card's content goes here (leading-aligned, top to bottom).
    [[nodiscard]] QVBoxLayout* contentLayout() const { return layout_; }

    static constexpr qreal kCornerRadius = 14;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* layout_;
};

}  // namespace tovra::app
