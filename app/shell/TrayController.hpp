#pragma once

// The tray icon, its popup and its context menu.
//
// The icon is a drive on a tile of the accent colour (orange, with a warning badge, while the disk is
// low), so that it reads on dark and light panels alike; while the disk is not low it is the
// application's icon. Its tooltip is "menubar.accessibility". A left click opens the popup under the
// icon (at the pointer when the tray tells no icon position), and closes it when it is open. Some trays
// never send a left click: the context menu holds the same rows, with the free space as a line of its
// own. Each opening of the popup or the menu runs one disk-monitor tick. The popup is built the first
// time it opens, so that it costs the start-up nothing. The icon is shown whether or not the desktop
// has a tray now: a tray that comes later (the application started from its login item before the
// panel) takes it in as it appears. Without a tray the main window stays the way in.

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>

#include "TovraCore/model/AppSettings.hpp"

namespace tovra::app {

class AppModel;
class CoalescedRefresh;
class MenuBarView;

class TrayController final : public QObject {
    Q_OBJECT

public:
    /// `openMainWindow` brings the main window forward.
    TrayController(AppModel& model, std::function<void()> openMainWindow, QObject* parent = nullptr);
    ~TrayController() override;

    /// Shows the icon: in the desktop's tray now, or in one that appears later.
    void show();
    /// Whether the icon is shown and a tray holds it now.
    [[nodiscard]] bool isShown() const;

    /// Opens the popup at `anchor` (the icon's place) or, without one, at `cursor`; closes it when open.
    void togglePopup(std::optional<QRect> anchor, QPoint cursor);

    [[nodiscard]] QSystemTrayIcon& icon() const { return *icon_; }
    /// The popup, built now when it never opened yet.
    [[nodiscard]] MenuBarView& popup();
    [[nodiscard]] QMenu& contextMenu() const { return *menu_; }

    /// The application's icon, for its windows and the tray: the icon theme's icon named by the
    /// application's id (the same drive tile, drawn for the desktop), else the tile painted here (a run
    /// from the build folder).
    [[nodiscard]] static QIcon applicationIcon();

    /// The icon of the tray for a low disk or not: a drive on a tile (the application's icon when not low).
    [[nodiscard]] static QIcon trayIcon(bool low);

private:
    void refresh();
    void refreshMenu();

    AppModel& model_;
    std::function<void()> openMainWindow_;
    std::unique_ptr<MenuBarView> popup_;
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon* icon_;
    QAction* freeLine_ = nullptr;
    QAction* openAction_ = nullptr;
    QAction* scanAction_ = nullptr;
    QAction* quitAction_ = nullptr;
    std::optional<bool> shownLow_;
    std::optional<AppLanguage> language_;
    CoalescedRefresh* refresh_;
};

}  // namespace tovra::app
