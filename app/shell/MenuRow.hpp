#pragma once

// An action row of the tray popup: a symbol, a title and empty space, all of it clickable. The row is
// washed in the accent colour while the pointer is over it or it has the keyboard focus, only when it
// can act; a row that cannot act is drawn at 45% opacity and cannot be pressed. Space, Return and Enter
// press it.

#include <QAbstractButton>
#include <QString>

namespace tovra::app {

class MenuRow : public QAbstractButton {
    Q_OBJECT

public:
    MenuRow(QString symbol, const QString& title, QWidget* parent = nullptr);

    [[nodiscard]] const QString& symbol() const { return symbol_; }
    /// Whether the row is drawn highlighted now.
    [[nodiscard]] bool isHighlighted() const;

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
