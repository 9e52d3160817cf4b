#pragma once

// The one animation of every expand, collapse and selection change: 300 ms, easing out. Tests switch it
// off, so that each change shows its end state at once.

#include <QByteArray>
#include <QEasingCurve>
#include <QObject>
#include <QVariant>
#include <QVariantAnimation>

namespace tovra::app::SharedSpring {

inline constexpr int kDurationMs = 300;

/// Whether changes animate (true until switched off). Main thread only.
[[nodiscard]] bool isEnabled();
void setEnabled(bool enabled);

/// The easing of the spring (out cubic).
[[nodiscard]] QEasingCurve easing();

/// Gives `animation` the spring's duration and easing; a duration of 0 while the spring is off.
void configure(QVariantAnimation& animation);

/// Moves `property` of `target` to `end`: animated and owned by `target` while the spring is on (a
/// running spring of the same property is replaced), set at once while it is off.
void animate(QObject& target, const QByteArray& property, const QVariant& end);

}  // namespace tovra::app::SharedSpring
