#pragma once

// The settings window's about tab: the application's icon, name, version and rule-set version, what
// leaves this machine, re-running the first-run guide, and the support page when the build has one.

#include <QUrl>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

namespace tovra::app {

class AppModel;

class AboutSettings final : public QWidget {
    Q_OBJECT

public:
    /// `openURL` opens the support page (the desktop's browser in the application).
    AboutSettings(AppModel& model, std::function<void(const QUrl&)> openURL, QWidget* parent = nullptr);

    /// The amounts on the support buttons, the same in every language. Each opens the same page.
    static constexpr std::array<const char*, 3> kSupportAmounts{"$5", "$15", "$30"};
};

/// The version line's text: the build's version ("—" when it has none) and the rule set's version.
[[nodiscard]] QString versionLine(const QString& appVersion, std::int64_t rulesVersion);

}  // namespace tovra::app
