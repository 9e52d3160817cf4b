/*
 * Keeps one process-wide on/off flag in a function-local static and gives animations a 300 ms
 * out-cubic setting. animate() names each animation it starts after its property, so a later call
 * for the same target and property finds it and replaces it.
 */
#include "app/shell/SharedSpring.hpp"

#include <QPropertyAnimation>

namespace tovra::app::SharedSpring {
namespace {

bool& enabledFlag() {
    static bool enabled = true;
    return enabled;
}

QByteArray animationName(const QByteArray& property) {
    return QByteArrayLiteral("tovra.spring.") + property;
}

}  // namespace

bool isEnabled() {
    return enabledFlag();
}

void setEnabled(bool enabled) {
    enabledFlag() = enabled;
}

QEasingCurve easing() {
    return QEasingCurve(QEasingCurve::OutCubic);
}

void configure(QVariantAnimation& animation) {
    animation.setDuration(isEnabled() ? kDurationMs : 0);
    animation.setEasingCurve(easing());
}

void animate(QObject& target, const QByteArray& property, const QVariant& end) {
    const QString name = QString::fromLatin1(animationName(property));
    if (auto* running = target.findChild<QPropertyAnimation*>(name, Qt::FindDirectChildrenOnly)) {
        running->stop();
        running->deleteLater();
        // deleteLater leaves the old animation a child until a later event-loop turn. Clearing its
        // name keeps findChild from returning it instead of the new one.
        running->setObjectName(QString());
    }
    // With the spring off, the end value is set at once and no animation object is made.
    if (!isEnabled()) {
        target.setProperty(property.constData(), end);
        return;
    }
    auto* animation = new QPropertyAnimation(&target, property, &target);
    animation->setObjectName(name);
    configure(*animation);
    animation->setEndValue(end);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace tovra::app::SharedSpring
