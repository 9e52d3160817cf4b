#pragma once

// An action row of the tray popup: a symbol, a title and empty space, all of it clickable. The row is
// washed in the accent colour while the pointer is over it, only when it can act; a row that cannot act
// is drawn at 45% opacity and cannot be pressed. The keyboard reaches it with Tab, never with a click,
// and its focus is a ring in the accent colour, not the hover's wash: a focus that moved on by itself
// (the Scan row disabled under it) must not pass for the pointer. Space, Return and Enter press it.

#include <QAbstractButton>
#include <QString>

namespace tovra::app {

class MenuRow : public QAbstractButton {
    Q_OBJECT

public:
    MenuRow(QString symbol, const QString& title, QWidget* parent = nullptr);

    [[nodiscard]] const QString& symbol() const { return symbol_; }
    /// Whether the row is drawn highlighted (hovered and able to act) now.
    [[nodiscard]] bool isHighlighted() const;
    /// Whether the row draws its focus ring now.
    [[nodiscard]] bool showsFocusRing() const;

    [[nodiscard]] QSize sizeHint() const override;

    static constexpr qreal kDisabledOpacity = 0.45;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString symbol_;
    bool hovering_ = false;
};

}  // namespace tovra::app
