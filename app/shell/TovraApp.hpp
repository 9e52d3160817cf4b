#pragma once

// The application's outer frame: one instance per user, the model, the main window (shown at once),
// the tray icon, and the one road every quit takes.
//
// The model is built only under the single-instance lock, so two processes never write the same
// stores. A second launch asks the first to bring its main window forward and ends. Every quit (the
// menu, the tray, Ctrl+Q, closing the window without a tray icon, the session's end, SIGTERM, SIGINT
// and SIGHUP) is a quit request to the model, which answers once no cleanup run is left without its
// saved report; only then does `quitting` come, on which the program's main ends the event loop (the
// frame itself never ends a loop that the process may still need).

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/model/AppEnvironment.hpp"
#include "app/shell/ViewSlots.hpp"

namespace tovra::app {

class AppModel;
class MainWindow;
class QuitSignals;
class SingleInstance;
class TrayController;

class TovraApp final : public QObject {
    Q_OBJECT

public:
    /// How `start` ends the process instead of running it.
    struct Exit {
        int code = 0;
        /// What to tell the user (on stderr, and in a window for a failure); empty for nothing.
        std::string message;

        friend bool operator==(const Exit&, const Exit&) = default;
    };

    /// The main window shows the views in `views` (placeholders where a slot is empty).
    explicit TovraApp(AppEnvironment environment, std::shared_ptr<const ViewSlots> views = {},
                      QObject* parent = nullptr);
    ~TovraApp() override;

    TovraApp(const TovraApp&) = delete;
    TovraApp& operator=(const TovraApp&) = delete;

    /// Takes the single-instance lock and builds the model, the main window (shown) and the tray icon;
    /// absent when the application now runs. Another instance that answered: exit 0; one that did not:
    /// exit 1; a data folder that cannot be made or locked: exit 1 with its path. Call once, with a
    /// QApplication.
    [[nodiscard]] std::optional<Exit> start();

    /// Asks the model to quit; `quitting` follows once it is ready.
    void requestQuit();

    /// How long the steps of a `start` that ran the application took, for the start-up benchmark.
    struct StartSplit {
        /// Taking the single-instance lock and listening.
        std::chrono::steady_clock::duration instance{};
        /// The model: its stores read (the stored session among them) and its start-up sequence run.
        std::chrono::steady_clock::duration model{};
        /// The tray icon with its popup and menu.
        std::chrono::steady_clock::duration tray{};
        /// The main window with its first page, built and shown.
        std::chrono::steady_clock::duration window{};

        friend bool operator==(const StartSplit&, const StartSplit&) = default;
    };
    [[nodiscard]] const StartSplit& startSplit() const { return startSplit_; }

    [[nodiscard]] AppModel* model() const { return model_.get(); }
    [[nodiscard]] MainWindow* mainWindow() const { return window_.get(); }
    [[nodiscard]] TrayController* tray() const { return tray_.get(); }

signals:
    /// The model is ready to quit: the event loop is to end now.
    void quitting();

private:
    AppEnvironment environment_;
    std::shared_ptr<const ViewSlots> views_;
    // Destroyed in reverse: the views before the model they read.
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<TrayController> tray_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<QuitSignals> quitSignals_;
    StartSplit startSplit_;
};

/// Makes the application look the desktop's way: Fusion, and its dark palette when the desktop prefers
/// dark (no answer from the desktop means light).
void applyDesktopAppearance();

}  // namespace tovra::app
