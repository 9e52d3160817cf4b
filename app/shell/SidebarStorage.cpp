/*
 * Builds the sidebar's storage card from a symbol, an elided volume name, a thin usage bar and a
 * free/total caption, and paints its background as a faint rounded card. The model's disk and
 * settings signals go through a coalescing refresher, so a burst of them yields one `refresh`. The
 * constructor calls `refresh` once directly, so the first reading shows at once.
 */
#include "app/shell/SidebarStorage.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/CoalescedRefresh.hpp"
#include "app/shell/DiskFigures.hpp"
#include "app/shell/ElidedLabel.hpp"
#include "app/shell/Labels.hpp"
#include "app/shell/SymbolIcons.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

// The card is inset by kOuterMargin from the left, right and bottom edges; the content sits
// kStoragePadding further in.
constexpr int kOuterMargin = 12;
constexpr int kStoragePadding = 12;
constexpr qreal kStorageCornerRadius = 10;
constexpr int kStorageSymbolSize = 14;

}  // namespace

SidebarStorage::SidebarStorage(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      symbol_(new QLabel(this)),
      name_(new ElidedLabel(QString(), TextStyle::caption, this, QFont::DemiBold)),
      bar_(new QProgressBar(this)),
      space_(plainLabel(QString(), TextStyle::caption2, this)),
      refresh_(new CoalescedRefresh([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("sidebarStorage"));
    name_->setObjectName(QStringLiteral("storageName"));
    bar_->setObjectName(QStringLiteral("storageBar"));
    space_->setObjectName(QStringLiteral("storageSpace"));
    symbol_->setPixmap(SymbolIcons::pixmap(QStringLiteral("internaldrive"), secondaryColor(),
                                           kStorageSymbolSize, devicePixelRatioF()));
    setTextTone(*space_, TextTone::secondary);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);

    auto* column = new QVBoxLayout(this);
    // The left, right and bottom margins are 24 (12 + 12), the card's inset plus its padding; the
    // top is only 12 because the card starts at the widget's top edge.
    column->setContentsMargins(kOuterMargin + kStoragePadding, kStoragePadding,
                               kOuterMargin + kStoragePadding, kOuterMargin + kStoragePadding);
    column->setSpacing(6);
    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(symbol_);
    title->addWidget(name_, 1);
    column->addLayout(title);
    column->addWidget(bar_);
    column->addWidget(space_);

    // Both signals feed the same request, so they merge into one pending refresh.
    for (const auto signal : {&AppModel::diskChanged, &AppModel::settingsChanged}) {
        connect(&model_, signal, refresh_, &CoalescedRefresh::request);
    }
    refresh();
}

void SidebarStorage::refresh() {
    const auto& disk = model_.disk();
    // Hidden when the model has no reading, so the layout gives the card no space.
    setVisible(disk.has_value());
    if (!disk) {
        return;
    }
    name_->setText(volumeDisplayName(*disk));
    setUsedFraction(*bar_, disk->usedFraction());
    // Kept in low_ for the `low` property, and chooses the bar's fill: the orange tint while low,
    // the palette accent otherwise.
    low_ = model_.isDiskLow();
    QPalette barColours = bar_->palette();
    barColours.setColor(QPalette::Highlight,
                        low_ ? tintColor(NamedTint::orange, palette()) : accentColor(palette()));
    bar_->setPalette(barColours);
    space_->setText(L10n::format(QStringLiteral("sidebar.storage"),
                                 {byteText(disk->freeBytes()), byteText(disk->totalCapacity)}));
    // One element for a screen reader: the name, then the space.
    setAccessibleName(name_->text() + QStringLiteral(", ") + space_->text());
}

void SidebarStorage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Window text at 5% opacity gives a wash that shows on both light and dark palettes.
    painter.setBrush(withOpacity(palette().color(QPalette::WindowText), 0.05));
    painter.drawRoundedRect(QRectF(rect()).adjusted(kOuterMargin, 0, -kOuterMargin, -kOuterMargin),
                            kStorageCornerRadius, kStorageCornerRadius);
}

}  // namespace tovra::app
