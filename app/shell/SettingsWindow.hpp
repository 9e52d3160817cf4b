#pragma once

// The settings window: a window of its own whose content is built anew when the language changes.

#include <QWidget>

#include <optional>

#include "TovraCore/model/AppSettings.hpp"

namespace tovra::app {

class AppModel;

class SettingsWindow final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsWindow(AppModel& model, QWidget* parent = nullptr);

    /// Shows the window, or brings it forward when it is open.
    void present();

    [[nodiscard]] QWidget& content() const { return *content_; }

private:
    void rebuild();

    AppModel& model_;
    QWidget* content_ = nullptr;
    std::optional<AppLanguage> language_;
};

}  // namespace tovra::app
