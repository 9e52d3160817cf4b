#pragma once

// A ring around a widget that holds the keyboard's focus, drawn just outside the widget's edge so that
// the widget keeps no room for it (a label's text runs to its edges). It lies over the widget in the
// nearest window or scrolling viewport, follows the widget as it and its parents move and resize, and
// lets every click through to what lies under it.

#include <QPointer>
#include <QWidget>

namespace tovra::app {

class FocusRing final : public QWidget {
public:
    /// A ring around `target`, shown at once.
    explicit FocusRing(QWidget& target);

    /// How far outside the target the ring reaches.
    static constexpr int kOutset = 3;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    /// Takes the target's place, grown by the outset; hidden while the target is.
    void follow();

    QPointer<QWidget> target_;
};

}  // namespace tovra::app
