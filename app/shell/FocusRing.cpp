#include "app/shell/FocusRing.hpp"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>

#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

constexpr qreal kRingWidth = 2;
constexpr qreal kRingRadius = 4;

/// Where the ring of `target` lies: the nearest window, or the viewport of the nearest scrolling area,
/// so that it is clipped only where the target itself is.
QWidget* ringParent(QWidget& target) {
    QWidget* place = target.parentWidget();
    while (place != nullptr && !place->isWindow()) {
        const auto* area = qobject_cast<QAbstractScrollArea*>(place->parentWidget());
        if (area != nullptr && area->viewport() == place) {
            break;
        }
        place = place->parentWidget();
    }
    return place != nullptr ? place : &target;
}

}  // namespace

FocusRing::FocusRing(QWidget& target) : QWidget(ringParent(target)), target_(&target) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // The target and its parents up to the ring's own: whatever moves one of them moves the target.
    for (QWidget* widget = &target; widget != nullptr && widget != parentWidget();
         widget = widget->parentWidget()) {
        widget->installEventFilter(this);
    }
    follow();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange: follow(); break;
        default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::follow() {
    if (target_ == nullptr || !target_->isVisible()) {
        hide();
        return;
    }
    const QRect place(target_->mapTo(parentWidget(), QPoint()), target_->size());
    setGeometry(place.marginsAdded(QMargins(kOutset, kOutset, kOutset, kOutset)));
    raise();
    show();
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(accentColor(palette()), kRingWidth));
    painter.setBrush(Qt::NoBrush);
    const qreal inset = kRingWidth / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kRingRadius, kRingRadius);
}

}  // namespace tovra::app
