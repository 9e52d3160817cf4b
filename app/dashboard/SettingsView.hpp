#pragma once

// The settings window's content: five tabs (general, scan, access, analysis, about) in a fixed
// 600 × 470 frame, opening on the first. It holds no logic; each tab reads and writes the model. The
// window builds it anew when the language changes, so every text follows the new language.

#include <QTabWidget>

#include <array>

#include "app/dashboard/SettingsServices.hpp"

namespace tovra::app {

class AppModel;

class SettingsView final : public QTabWidget {
    Q_OBJECT

public:
    SettingsView(AppModel& model, SettingsServices services, QWidget* parent = nullptr);

    static constexpr QSize kSize{600, 470};

    struct Tab {
        const char* titleKey;
        const char* symbol;
    };
    static constexpr std::array<Tab, 5> kTabs{{{"settings.tab.general", "gearshape"},
                                               {"settings.tab.scan", "magnifyingglass"},
                                               {"settings.tab.access", "lock.shield"},
                                               {"settings.tab.ai", "sparkles"},
                                               {"settings.tab.about", "info.circle"}}};

private:
    /// Kept for the access row, which listens to it.
    std::shared_ptr<ActivationNotifier> activation_;
};

/// The settings content of the application, with its own folder dialog and browser.
[[nodiscard]] QWidget* makeSettingsView(AppModel& model, QWidget* parent);

}  // namespace tovra::app
