#pragma once

// What assistive technology sees of the browser's custom views.
//
// A finding list paints its rows with a delegate, so Qt's own item accessibility would announce them as
// list items selected by the view's selection model, which the lists do not use. Each row is announced
// instead as one button named by the model's accessible text, selected while its finding is the focused
// one, and pressed as a click on its body would be.
//
// A `PressArea` is a plain area that acts as one button: a click or an accessible press emits `pressed`.

#include <QWidget>

namespace tovra::app {

/// Registers the browser's accessibility factory with Qt; safe to call more than once.
void installBrowserAccessibility();

class PressArea final : public QWidget {
    Q_OBJECT

public:
    explicit PressArea(QWidget* parent = nullptr);

    /// Acts as a click.
    void press() { emit pressed(); }

signals:
    void pressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace tovra::app
