#pragma once

// The desktop's light or dark preference, as the XDG desktop portal publishes it (the setting
// "color-scheme" of the namespace "org.freedesktop.appearance").

#include <QDBusConnection>
#include <QVariant>

#include <chrono>

namespace tovra::app {

enum class AppearancePreference { none, dark, light };

/// The preference of a portal answer: 1 dark, 2 light; anything else (0, another number, another
/// type) none. The answer may arrive wrapped in one or two D-Bus variants.
[[nodiscard]] AppearancePreference appearancePreferenceOf(const QVariant& answer);

/// Asks the portal on `bus`, waiting at most `timeout`. None when the bus is not connected, no portal
/// answers in time, or it has no such setting. Blocks the calling thread: read it once, at start-up.
[[nodiscard]] AppearancePreference readAppearancePreference(const QDBusConnection& bus,
                                                            std::chrono::milliseconds timeout);

}  // namespace tovra::app
