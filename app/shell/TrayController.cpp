/*
 * Keeps the tray icon, its context menu and the popup in step with the model. The constructor
 * builds the menu's actions once with empty texts, sends left clicks to `togglePopup`, and passes
 * the model's disk, settings and scan-state signals through a CoalescedRefresh into `refresh`,
 * which it also runs once directly. `refresh` sets texts only when the language changed and the
 * icon only when the low-disk state changed, then updates the menu; opening the menu runs a
 * monitor tick and `refreshMenu` alone. The icon engine paints the drive tile at whatever size is
 * asked for.
 */
#include "app/shell/TrayController.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QScreen>

#include <variant>

#include "app/model/AppInfo.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/CoalescedRefresh.hpp"
#include "app/shell/DiskFigures.hpp"
#include "app/shell/IconTile.hpp"
#include "app/shell/MenuBarView.hpp"
#include "app/shell/Tints.hpp"
#include "app/shell/WindowPlacement.hpp"

namespace tovra::app {
namespace {

/// The drive tile, painted at whatever size the tray asks for.
class TrayIconEngine final : public QIconEngine {
public:
    explicit TrayIconEngine(bool low) : low_(low) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        // A small margin, so that the tile's shadow stays inside the tray's square.
        const qreal side = std::min(rect.width(), rect.height()) * 0.9;
        // For a 22 by 22 rect, side is 19.8, center() is (10, 10), and the tile spans 0.6 to 20.4
        // on each axis.
        const QRectF tile(rect.center().x() + 0.5 - side / 2, rect.center().y() + 0.5 - side / 2, side, side);
        paintIconTile(
            *painter, tile,
            low_ ? QStringLiteral("externaldrive.badge.exclamationmark") : QStringLiteral("externaldrive"),
            low_ ? tintColor(NamedTint::orange, ColorScheme::light)
                 : tintColor(NamedTint::blue, ColorScheme::light));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // Drawn through scaledPixmap at scale 1, so both paths paint the same way.
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // The buffer has size times scale pixels while paint works in logical units; the device
        // pixel ratio maps one onto the other, so a 22 by 22 request at scale 2 paints into 44 by
        // 44 pixels.
        QPixmap drawn(size * scale);
        // Cleared first, so the margin around the tile stays transparent.
        drawn.fill(Qt::transparent);
        drawn.setDevicePixelRatio(scale);
        QPainter painter(&drawn);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return drawn;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        // These are the sizes reported; paint draws any other size just as well.
        return {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};
    }

    QIconEngine* clone() const override { return new TrayIconEngine(low_); }

private:
    bool low_;
};

}  // namespace

// The menu has no Qt parent and is owned through menu_; the icon and the refresh helper are
// children of this object.
TrayController::TrayController(AppModel& model, std::function<void()> openMainWindow, QObject* parent)
    : QObject(parent),
      model_(model),
      openMainWindow_(std::move(openMainWindow)),
      menu_(std::make_unique<QMenu>()),
      icon_(new QSystemTrayIcon(this)),
      refresh_(new CoalescedRefresh([this] { refresh(); }, this)) {
    menu_->setObjectName(QStringLiteral("trayMenu"));
    // Disabled, so the free-space line reads as information rather than an action; its text and
    // visibility come from refreshMenu.
    freeLine_ = menu_->addAction(QString());
    freeLine_->setObjectName(QStringLiteral("trayFreeSpace"));
    freeLine_->setEnabled(false);
    menu_->addSeparator();
    // Action texts start empty; the first refresh fills them, since language_ is still unset then.
    openAction_ = menu_->addAction(QString(), this, [this] {
        if (openMainWindow_) {
            openMainWindow_();
        }
    });
    openAction_->setObjectName(QStringLiteral("trayOpen"));
    scanAction_ = menu_->addAction(QString(), this, [this] { model_.startScan(); });
    scanAction_->setObjectName(QStringLiteral("trayScan"));
    quitAction_ = menu_->addAction(QString(), this, [this] { model_.requestQuit(); });
    quitAction_->setObjectName(QStringLiteral("trayQuit"));
    connect(menu_.get(), &QMenu::aboutToShow, this, [this] {
        model_.monitorTick();
        refreshMenu();
    });
    icon_->setContextMenu(menu_.get());

    // Only a plain left click toggles the popup; the context menu is opened through
    // setContextMenu.
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
            const QRect place = icon_->geometry();
            // An invalid or empty icon geometry counts as no anchor, so the popup goes to the
            // cursor.
            togglePopup(place.isValid() && !place.isEmpty() ? std::optional(place) : std::nullopt,
                        QCursor::pos());
        }
    });
    for (const auto signal :
         {&AppModel::diskChanged, &AppModel::settingsChanged, &AppModel::scanStateChanged}) {
        connect(&model_, signal, refresh_, &CoalescedRefresh::request);
    }
    // Run once now, so the icon, texts and menu are set before the icon is shown.
    refresh();
}

TrayController::~TrayController() {
    // The icon goes before the menu it points to.
    icon_->setContextMenu(nullptr);
}

void TrayController::show() {
    // Also without a tray: Qt watches for one and adds the icon when it appears.
    icon_->show();
}

bool TrayController::isShown() const {
    // Both must hold: the icon can be visible while no tray exists to hold it.
    return icon_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

MenuBarView& TrayController::popup() {
    if (!popup_) {
        popup_ = std::make_unique<MenuBarView>(model_, openMainWindow_);
    }
    return *popup_;
}

void TrayController::togglePopup(std::optional<QRect> anchor, QPoint cursor) {
    // A click while the popup is open only closes it.
    if (popup_ && popup_->isVisible()) {
        popup_->close();
        return;
    }
    MenuBarView& shown = popup();
    shown.refresh();
    // Anchor's centre, else the cursor, picks the screen, with the primary screen as fallback;
    // with no screen at all the popup's own size serves as bounds, which clamps it to the origin.
    const QScreen* screen = QGuiApplication::screenAt(anchor ? anchor->center() : cursor);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), shown.size());
    shown.move(popupPosition(anchor, cursor, shown.size(), available));
    shown.show();
    shown.activateWindow();
}

void TrayController::refresh() {
    // language_ starts empty, so the first run always sets the texts; later runs set them only
    // after a language change.
    if (language_ != model_.settings().language) {
        language_ = model_.settings().language;
        icon_->setToolTip(L10n::text(QStringLiteral("menubar.accessibility")));
        openAction_->setText(L10n::text(QStringLiteral("menubar.open")));
        scanAction_->setText(L10n::text(QStringLiteral("action.scan")));
        quitAction_->setText(L10n::text(QStringLiteral("menubar.quit")));
    }
    // No disk reading counts as not low; shownLow_ starts empty, so the first refresh always sets
    // an icon.
    const bool low = model_.disk() && model_.isDiskLow();
    if (shownLow_ != low) {
        shownLow_ = low;
        icon_->setIcon(trayIcon(low));
    }
    refreshMenu();
}

void TrayController::refreshMenu() {
    const auto& disk = model_.disk();
    freeLine_->setVisible(disk.has_value());
    if (disk) {
        freeLine_->setText(L10n::format(QStringLiteral("menubar.free"), {byteText(disk->freeBytes())}));
    }
    // No scan can be started from the menu while one runs.
    scanAction_->setEnabled(!std::holds_alternative<ScanScanning>(model_.scanState()));
}

QIcon TrayController::applicationIcon() {
    // The theme's icon named by the application id is used when the theme has one; the painted
    // tile is the fallback.
    return QIcon::fromTheme(QString::fromLatin1(AppInfo::applicationID), QIcon(new TrayIconEngine(false)));
}

QIcon TrayController::trayIcon(bool low) {
    // The low state always uses the painted tile with its warning badge, never the theme's icon.
    return low ? QIcon(new TrayIconEngine(true)) : applicationIcon();
}

}  // namespace tovra::app
