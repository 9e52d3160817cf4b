#pragma once

// The settings window: a window of its own, as large as its content, which is built anew (in the next
// turn of the event loop) when the language changes. The window keeps its place and size meanwhile.
// Escape and Ctrl+W close (hide) it; while a list or menu of the window is open, Escape closes that
// first, as everywhere on the desktop.

#include <QWidget>

#include <memory>
#include <optional>

#include "TovraCore/model/AppSettings.hpp"
#include "app/shell/ViewSlots.hpp"

namespace tovra::app {

class AppModel;

class SettingsWindow final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsWindow(AppModel& model, QWidget* parent = nullptr,
                            std::shared_ptr<const ViewSlots> views = {});

    /// Shows the window, or brings it forward when it is open.
    void present();

    [[nodiscard]] QWidget& content() const { return *content_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();

    AppModel& model_;
    std::shared_ptr<const ViewSlots> views_;
    QWidget* content_ = nullptr;
    std::optional<AppLanguage> language_;
};

}  // namespace tovra::app
