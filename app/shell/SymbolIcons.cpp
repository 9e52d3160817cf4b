/*
 * Maps design symbol names to SVG resources and draws them tinted, either as cached pixmaps or as
 * icons that redraw at any size. `pixmap` does the core work: it looks up the symbol's file (or
 * the help glyph) and swaps the colour into the SVG text. It then renders into a transparent
 * square at the device pixel ratio and stores the result in QPixmapCache under a key of symbol,
 * colour, size and ratio. `SymbolIconEngine` holds a symbol and a colour and calls `pixmap` for
 * every paint and pixmap request, fading the colour for the disabled mode.
 */
#include "app/shell/SymbolIcons.hpp"

#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace tovra::app::SymbolIcons {
namespace {

// Drawn for any symbol name the table lacks; it is also the file of "questionmark.circle".
constexpr std::string_view kFallbackFile = "outline/help-circle";

// Lookup is a linear first-match scan, so a symbol name listed twice would always resolve to its
// first row; several names share one file, such as "clock" and "clock.arrow.circlepath".
constexpr std::array kTable{
    // Finding categories.
    Entry{"doc.fill", "filled/file"},
    Entry{"shippingbox.fill", "filled/box"},
    Entry{"archivebox.fill", "filled/archive"},
    Entry{"doc.text.fill", "filled/file-text"},
    Entry{"app.badge.fill", "filled/app-window"},
    Entry{"brain.fill", "outline/brain"},
    Entry{"cube.box.fill", "filled/package"},
    Entry{"iphone", "outline/device-mobile"},
    Entry{"hammer.fill", "outline/hammer"},
    Entry{"iphone.gen3", "outline/device-mobile-vibration"},
    Entry{"cube.transparent.fill", "outline/cube"},
    Entry{"shippingbox.and.arrow.backward.fill", "outline/package-import"},
    Entry{"bolt.fill", "filled/bolt"},
    Entry{"chevron.left.forwardslash.chevron.right", "outline/code"},
    Entry{"smartphone", "outline/device-mobile-rotated"},
    Entry{"server.rack", "outline/server-2"},
    // The cleanup sheet and the history.
    Entry{"clock", "outline/history"},
    Entry{"clock.badge.exclamationmark", "outline/alert-circle"},
    Entry{"arrow.uturn.right.circle.fill", "outline/arrow-back-up"},
    Entry{"xmark.octagon.fill", "outline/x"},
    Entry{"stop.circle.fill", "outline/hand-stop"},
    Entry{"internaldrive.fill", "outline/database"},
    Entry{"info", "outline/info-circle"},
    Entry{"exclamationmark", "outline/alert-triangle"},
    Entry{"checkmark", "outline/circle-check"},
    Entry{"gearshape.fill", "filled/settings"},
    // Sidebar pages.
    Entry{"gauge.with.dots.needle.33percent", "outline/gauge"},
    Entry{"sparkles", "outline/sparkles"},
    Entry{"doc.richtext", "outline/file-text"},
    Entry{"square.stack.3d.up", "outline/stack-2"},
    Entry{"lock.shield", "outline/shield-lock"},
    Entry{"clock.arrow.circlepath", "outline/history"},
    // Storage, toolbar and tray.
    Entry{"internaldrive", "outline/database"},
    Entry{"externaldrive", "outline/database"},
    Entry{"externaldrive.badge.exclamationmark", "outline/database-exclamation"},
    Entry{"arrow.clockwise", "outline/rotate-clockwise"},
    Entry{"macwindow", "outline/app-window"},
    Entry{"power", "outline/power"},
    Entry{"exclamationmark.triangle.fill", "filled/alert-triangle"},
    Entry{"xmark", "outline/x"},
    // Settings window.
    Entry{"gearshape", "outline/settings"},
    Entry{"magnifyingglass", "outline/search"},
    Entry{"info.circle", "outline/info-circle"},
    Entry{"folder", "outline/folder"},
    Entry{"minus.circle", "outline/circle-minus"},
    // Finding browser: rows, blocks, pages, inspector.
    Entry{"person.fill.checkmark", "outline/user-check"},
    Entry{"bolt.circle", "outline/bolt"},
    Entry{"lock.circle", "outline/lock-square-rounded"},
    Entry{"exclamationmark.circle", "outline/alert-circle"},
    Entry{"eye.slash.circle", "outline/eye-off"},
    Entry{"sparkle", "outline/sparkle"},
    Entry{"eye", "outline/eye"},
    Entry{"square.on.square", "outline/copy"},
    Entry{"square", "outline/square"},
    Entry{"checkmark.square.fill", "filled/square-check"},
    Entry{"minus.square.fill", "filled/square-minus"},
    Entry{"chevron.right", "outline/chevron-right"},
    Entry{"checkmark.circle", "outline/circle-check"},
    Entry{"checkmark.circle.fill", "filled/circle-check"},
    Entry{"rectangle.compress.vertical", "outline/fold"},
    Entry{"rectangle.expand.vertical", "outline/arrows-vertical"},
    Entry{"sidebar.left", "outline/layout-sidebar"},
    Entry{"lock.fill", "filled/lock"},
    Entry{"lock.open.fill", "outline/lock-open"},
    Entry{"lock.open", "outline/lock-open"},
    Entry{"lock", "outline/lock"},
    Entry{"arrow.triangle.2.circlepath", "outline/refresh"},
    Entry{"icloud.and.arrow.down", "outline/cloud-download"},
    Entry{"person.crop.square", "outline/user-square"},
    Entry{"questionmark.circle", "outline/help-circle"},
    Entry{"trash", "outline/trash"},
    Entry{"exclamationmark.triangle", "outline/alert-triangle"},
    Entry{"arrow.uturn.backward", "outline/arrow-back-up"},
    Entry{"list.bullet", "outline/list"},
    // Dashboard, access row and onboarding.
    Entry{"checkmark.shield.fill", "filled/shield-check"},
    Entry{"exclamationmark.circle.fill", "filled/alert-circle"},
    Entry{"info.circle.fill", "filled/info-circle"},
    Entry{"arrow.uturn.backward.circle", "outline/arrow-back-up"},
    Entry{"desktopcomputer", "outline/device-desktop"},
    Entry{"hand.raised.fill", "outline/hand-stop"},
    Entry{"hand.raised", "outline/hand-stop"},
    Entry{"app.badge.checkmark", "outline/app-window"},
    Entry{"eye.circle.fill", "outline/eye"},
    Entry{"exclamationmark.shield", "outline/shield-exclamation"},
    Entry{"checkmark.shield", "outline/shield-check"},
    Entry{"arrow.up.doc", "outline/file-upload"},
    Entry{"lock.doc", "outline/file-lock"},
    Entry{"trash.fill", "filled/trash"},
};

QString toQString(std::string_view text) {
    // Passes the view's size explicitly, so the conversion never reads past the view's end.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

/// The SVG text of a resource with every "currentColor" replaced by `color` (opaque; the opacity is
/// applied when painting, since SVG colour values carry none).
QByteArray tintedSvg(const QString& path, const QColor& color) {
    // An unreadable resource yields an empty array, which leaves the renderer invalid and the
    // drawing blank.
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray svg = source.readAll();
    // Colours go in as #rrggbb, so a translucent colour loses its alpha here; `pixmap` restores it
    // through the painter's opacity.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    return svg;
}

class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(QString symbol, QColor color) : symbol_(std::move(symbol)), color_(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // Draws a square of the shorter side centred in rect; for a 24 by 16 rect, side is 16 and
        // the pixmap starts 4 pixels right of rect's left edge.
        const int side = std::min(rect.width(), rect.height());
        const QPixmap drawn =
            SymbolIcons::pixmap(symbol_, colorFor(mode), side, painter->device()->devicePixelRatioF());
        painter->drawPixmap(
            QRect(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side),
            drawn);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // A request without a scale is treated as ratio 1.
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        // A non-square size gets a square pixmap of the shorter side.
        return SymbolIcons::pixmap(symbol_, colorFor(mode), std::min(size.width(), size.height()), scale);
    }

    // A clone carries the same symbol and colour.
    QIconEngine* clone() const override { return new SymbolIconEngine(symbol_, color_); }

private:
    [[nodiscard]] QColor colorFor(QIcon::Mode mode) const {
        if (mode != QIcon::Disabled) {
            // Normal, active and selected modes all use the given colour unchanged.
            return color_;
        }
        QColor faded = color_;
        // Disabled keeps 40% of the colour's own alpha: opaque becomes 0.4, and a colour already
        // at 0.5 becomes 0.2.
        faded.setAlphaF(faded.alphaF() * 0.4F);
        return faded;
    }

    QString symbol_;
    QColor color_;
};

}  // namespace

std::span<const Entry> table() {
    return kTable;
}

std::optional<QString> file(const QString& symbol) {
    const auto found = std::find_if(kTable.begin(), kTable.end(),
                                    [&](const Entry& entry) { return toQString(entry.symbol) == symbol; });
    if (found == kTable.end()) {
        return std::nullopt;
    }
    return toQString(found->file);
}

QString resourcePathOfFile(const QString& file) {
    return QStringLiteral(":/tovra/icons/%1.svg").arg(file);
}

QString resourcePath(const QString& symbol) {
    return resourcePathOfFile(file(symbol).value_or(toQString(kFallbackFile)));
}

QPixmap pixmap(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio) {
    if (size <= 0) {
        // A zero or negative size returns a null pixmap and touches no cache entry.
        return {};
    }
    // A non-positive ratio is treated as 1.
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // The key includes alpha (HexArgb), so one hue at two opacities is cached separately; it also
    // uses the ratio after the fallback to 1, so a ratio of 0 and a ratio of 1 share an entry.
    const QString key =
        QStringLiteral("tovra.symbol|%1|%2|%3|%4")
            .arg(symbol, color.name(QColor::HexArgb), QString::number(size), QString::number(ratio));
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        return cached;
    }

    // Rounds the device size up, so a size of 14 at ratio 1.25 gives 18 pixels rather than 17.5.
    const int pixels = static_cast<int>(std::ceil(size * ratio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(tintedSvg(resourcePath(symbol), color));
    if (renderer.isValid()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Applies the colour's alpha, which the SVG text cannot hold.
        painter.setOpacity(color.alphaF());
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    }
    QPixmap drawn = QPixmap::fromImage(std::move(image));
    drawn.setDevicePixelRatio(ratio);
    // A blank pixmap from a missing or invalid file is cached too, so later calls return it
    // without reading the resource again.
    QPixmapCache::insert(key, drawn);
    return drawn;
}

QIcon icon(const QString& symbol, const QColor& color) {
    // QIcon takes ownership of the engine.
    return QIcon(new SymbolIconEngine(symbol, color));
}

}  // namespace tovra::app::SymbolIcons
