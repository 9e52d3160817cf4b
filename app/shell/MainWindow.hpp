#pragma once

// The main window: the root view, a toolbar with the search field and the scan control, the File and
// Help menus, the keys, and the sheets.
//
// The Help menu's update check is enabled while a check can start; the outcome of every check the user
// asks for, and a newer version found by an automatic one, shows in a small dialog.
//
// Keys: Ctrl+R scans (the File menu's action is its only binding, enabled while no scan runs), Ctrl+,
// opens the settings, Ctrl+Q quits, Ctrl+F goes to the search field (Escape there clears it), Ctrl+1 to
// Ctrl+6 choose a page and Ctrl+W closes the window. Closing hides the window while a tray icon is
// shown at that moment, so the tray stays the way back; without one, closing quits. Every quit is a request to the
// model, which ends the process once no cleanup run is left without its saved report.

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "TovraCore/model/AppSettings.hpp"
#include "app/shell/ViewSlots.hpp"

namespace tovra::app {

class AppModel;
class CoalescedRefresh;
class RootView;
class ScanToolbar;
class SettingsWindow;
class SheetPresenter;
class UpdatePrompt;

class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    /// `hasTrayIcon` tells whether a tray icon is shown now. Pages, sheets, the inspector and the
    /// settings come from `views`; without them, placeholders.
    MainWindow(AppModel& model, std::function<bool()> hasTrayIcon, QWidget* parent = nullptr,
               std::shared_ptr<const ViewSlots> views = {});
    ~MainWindow() override;

    /// Shows the window, un-minimised, raised and active: how the tray and a second launch bring it back.
    void bringForward();

    [[nodiscard]] RootView& rootView() const { return *root_; }
    [[nodiscard]] QLineEdit& searchField() const { return *search_; }
    [[nodiscard]] ScanToolbar& scanToolbar() const { return *scanToolbar_; }
    [[nodiscard]] SheetPresenter& sheets() const { return *sheets_; }
    [[nodiscard]] QAction& scanAction() const { return *scanAction_; }
    /// The settings window, once it has been opened.
    [[nodiscard]] SettingsWindow* settingsWindow() const { return settingsWindow_; }
    /// Shows the outcome of update checks; null when the build has no update feed.
    [[nodiscard]] UpdatePrompt* updatePrompt() const { return updatePrompt_; }

    static constexpr QSize kPreferredSize{1180, 780};
    static constexpr QSize kMinimumSize{860, 560};

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildToolbar();
    void buildKeys();
    void refresh();
    void retranslate();
    void openSettings();

    AppModel& model_;
    std::function<bool()> hasTrayIcon_;
    std::shared_ptr<const ViewSlots> views_;
    RootView* root_;
    QLineEdit* search_ = nullptr;
    ScanToolbar* scanToolbar_ = nullptr;
    SheetPresenter* sheets_ = nullptr;
    SettingsWindow* settingsWindow_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QAction* scanAction_ = nullptr;
    QAction* settingsAction_ = nullptr;
    QAction* quitAction_ = nullptr;
    QAction* updateAction_ = nullptr;
    UpdatePrompt* updatePrompt_ = nullptr;
    std::optional<AppLanguage> language_;
    CoalescedRefresh* refresh_;
};

}  // namespace tovra::app
