/*
 * Builds the tray popup's widget tree once in the constructor, then keeps it in step with the
 * model by showing, hiding and refilling its sections in refresh. Four model signals are wired to
 * a CoalescedRefresh built to call refresh, and showing the popup runs a monitor tick and then
 * refreshes at once. refresh calls retranslate only when the model's language differs from the one
 * last applied, so the titles and fixed captions are set on the first refresh and after each
 * language change. Escape and the Open row close the popup, while the Scan and Quit rows only call
 * the model.
 */
#include "app/shell/MenuBarView.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <variant>

#include "TovraCore/engine/Ranking.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/CapacityGauge.hpp"
#include "app/shell/CoalescedRefresh.hpp"
#include "app/shell/DiskFigures.hpp"
#include "app/shell/Labels.hpp"
#include "app/shell/MenuRow.hpp"
#include "app/shell/Pill.hpp"
#include "app/shell/SymbolIcons.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

// Margin on all four sides of the outer column, in pixels; with kWidth at 290 it leaves 290 - 2 ×
// 16 = 258 pixels for the content.
constexpr int kPadding = 16;

}  // namespace

// Every child is created in the initialiser list with this popup or one of its containers as its
// Qt parent, so all of them are deleted with the popup. Texts start empty and are filled by the
// first refresh. Qt::Popup makes the window close on a click outside it.
MenuBarView::MenuBarView(AppModel& model, std::function<void()> openMainWindow, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint),
      model_(model),
      header_(new QWidget(this)),
      gauge_(new CapacityGauge(header_)),
      free_(plainLabel(QString(), TextStyle::headline, header_)),
      total_(plainLabel(QString(), TextStyle::caption, header_)),
      lowBadge_(new Pill(QString(), QStringLiteral("exclamationmark.triangle.fill"), QColor(), this)),
      scanning_(new QWidget(this)),
      progress_(new QProgressBar(scanning_)),
      scanningLabel_(plainLabel(QString(), TextStyle::caption, scanning_)),
      lastScan_(new QWidget(this)),
      recommended_(new QWidget(lastScan_)),
      recommendedSymbol_(new QLabel(recommended_)),
      recommendedText_(plainLabel(QString(), TextStyle::callout, recommended_)),
      lastScanText_(plainLabel(QString(), TextStyle::caption, lastScan_)),
      openRow_(new MenuRow(QStringLiteral("macwindow"), QString(), this)),
      scanRow_(new MenuRow(QStringLiteral("arrow.clockwise"), QString(), this)),
      quitRow_(new MenuRow(QStringLiteral("power"), QString(), this)),
      refresh_(new CoalescedRefresh([this] { refresh(); }, this)) {
    // Object names are the handles by which findChild and style-sheet selectors reach these parts;
    // renaming one breaks any lookup by the old name.
    setObjectName(QStringLiteral("menuBarView"));
    gauge_->setObjectName(QStringLiteral("diskGauge"));
    free_->setObjectName(QStringLiteral("freeSpace"));
    total_->setObjectName(QStringLiteral("totalSpace"));
    lowBadge_->setObjectName(QStringLiteral("lowDiskBadge"));
    scanning_->setObjectName(QStringLiteral("scanStatus"));
    progress_->setObjectName(QStringLiteral("menuScanProgress"));
    lastScan_->setObjectName(QStringLiteral("lastScanStatus"));
    recommended_->setObjectName(QStringLiteral("recommendedLine"));
    recommendedText_->setObjectName(QStringLiteral("recommendedText"));
    lastScanText_->setObjectName(QStringLiteral("lastScanText"));
    openRow_->setObjectName(QStringLiteral("openRow"));
    scanRow_->setObjectName(QStringLiteral("scanRow"));
    quitRow_->setObjectName(QStringLiteral("quitRow"));
    // Only the width is fixed; the height follows the visible content through the adjustSize at
    // the end of each refresh.
    setFixedWidth(kWidth);
    setTextTone(*total_, TextTone::secondary);
    setTextTone(*lastScanText_, TextTone::secondary);
    recommendedText_->setWordWrap(true);
    lastScanText_->setWordWrap(true);
    free_->setWordWrap(true);
    progress_->setTextVisible(false);
    // With no percentage text and an 8-pixel height, the progress bar is a thin strip above its
    // caption.
    progress_->setFixedHeight(8);
    // The symbol is drawn once, at 14 pixels in the accent colour and at the device pixel ratio
    // the popup has when it is built.
    recommendedSymbol_->setPixmap(
        SymbolIcons::pixmap(QStringLiteral("sparkles"), accentColor(), 14, devicePixelRatioF()));

    // The gauge is on the left, with the free and total figures stacked to its right; stretch 1
    // gives the figures all the width the gauge leaves.
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(12);
    headerRow->addWidget(gauge_);
    auto* figures = new QVBoxLayout;
    figures->setSpacing(1);
    figures->addWidget(free_);
    figures->addWidget(total_);
    headerRow->addLayout(figures, 1);

    auto* scanningColumn = new QVBoxLayout(scanning_);
    scanningColumn->setContentsMargins(0, 0, 0, 0);
    scanningColumn->setSpacing(4);
    scanningColumn->addWidget(progress_);
    scanningColumn->addWidget(scanningLabel_);

    // The recommendation line (symbol, then wrapping text) sits inside lastScan_ above the time
    // line, so hiding lastScan_ hides both.
    auto* recommendedRow = new QHBoxLayout(recommended_);
    recommendedRow->setContentsMargins(0, 0, 0, 0);
    recommendedRow->setSpacing(6);
    recommendedRow->addWidget(recommendedSymbol_);
    recommendedRow->addWidget(recommendedText_, 1);
    auto* lastScanColumn = new QVBoxLayout(lastScan_);
    lastScanColumn->setContentsMargins(0, 0, 0, 0);
    lastScanColumn->setSpacing(2);
    lastScanColumn->addWidget(recommended_);
    lastScanColumn->addWidget(lastScanText_);

    // The rule is drawn in the text colour at 15% opacity, so it stays faint on both light and
    // dark palettes.
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    QPalette dividerColours = divider->palette();
    dividerColours.setColor(QPalette::WindowText, withOpacity(palette().color(QPalette::WindowText), 0.15));
    divider->setPalette(dividerColours);

    auto* rows = new QVBoxLayout;
    rows->setSpacing(2);
    rows->addWidget(openRow_);
    rows->addWidget(scanRow_);
    rows->addWidget(quitRow_);

    // The order of widgets here is the visual order. Layouts skip hidden widgets and their
    // spacing, so the popup shrinks when refresh hides a section.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(12);
    column->addWidget(header_);
    column->addWidget(lowBadge_, 0, Qt::AlignLeft);
    column->addWidget(scanning_);
    column->addWidget(lastScan_);
    column->addWidget(divider);
    column->addLayout(rows);

    // The callback is moved into the lambda, so the connection owns it. An empty std::function is
    // skipped rather than called, because calling it would throw bad_function_call.
    connect(openRow_, &MenuRow::clicked, this, [this, open = std::move(openMainWindow)] {
        if (open) {
            open();
        }
        // The main window takes over; a popup left open would keep the pointer and keyboard.
        close();
    });
    // Scan and Quit leave the popup open and do nothing but call the model.
    connect(scanRow_, &MenuRow::clicked, this, [this] { model_.startScan(); });
    connect(quitRow_, &MenuRow::clicked, this, [this] { model_.requestQuit(); });
    // All four signals feed the same CoalescedRefresh rather than calling refresh directly.
    // refresh reads the whole model state each time, so it makes no difference which signal fired.
    for (const auto signal : {&AppModel::diskChanged, &AppModel::settingsChanged, &AppModel::scanStateChanged,
                              &AppModel::sessionChanged}) {
        connect(&model_, signal, refresh_, &CoalescedRefresh::request);
    }
    // The first refresh runs here, so the texts and the visible sections are right before the
    // popup is first measured or shown.
    refresh();
}

// Sets every text that depends only on the language and not on the model's figures. Accessible
// names are copied from the new titles so they follow the language too, and the bar takes the
// scanning caption as its name.
void MenuBarView::retranslate() {
    openRow_->setText(L10n::text(QStringLiteral("menubar.open")));
    openRow_->setAccessibleName(openRow_->text());
    scanRow_->setText(L10n::text(QStringLiteral("action.scan")));
    scanRow_->setAccessibleName(scanRow_->text());
    quitRow_->setText(L10n::text(QStringLiteral("menubar.quit")));
    quitRow_->setAccessibleName(quitRow_->text());
    lowBadge_->setText(L10n::text(QStringLiteral("summary.disk.low")));
    scanningLabel_->setText(L10n::text(QStringLiteral("menubar.scanning")));
    progress_->setAccessibleName(scanningLabel_->text());
}

void MenuBarView::refresh() {
    // language_ starts empty, so the first call always translates; later calls translate only when
    // the setting differs from the last language applied.
    if (language_ != model_.settings().language) {
        language_ = model_.settings().language;
        retranslate();
    }
    // disk is optional. With no reading, the gauge and both figures hide, and low is false, so the
    // badge hides as well.
    const auto& disk = model_.disk();
    const bool low = disk && model_.isDiskLow();
    gauge_->setVisible(disk.has_value());
    free_->setVisible(disk.has_value());
    total_->setVisible(disk.has_value());
    if (disk) {
        // A low disk draws the gauge in orange instead of the accent colour, the same tint the
        // badge uses.
        gauge_->setUsage(disk->usedFraction(),
                         low ? tintColor(NamedTint::orange, palette()) : accentColor(palette()));
        free_->setText(L10n::format(QStringLiteral("menubar.free"), {byteText(disk->freeBytes())}));
        total_->setText(L10n::format(QStringLiteral("menubar.ofTotal"), {byteText(disk->totalCapacity)}));
    }
    // The badge's tint is read from the current palette on every refresh, even while the badge is
    // hidden.
    lowBadge_->setTint(tintColor(NamedTint::orange, palette()));
    lowBadge_->setVisible(low);

    // Only the ScanScanning alternative shows progress. get_if gives null for every other
    // alternative, which hides this section and, further down, enables the Scan row.
    const auto* scanning = std::get_if<ScanScanning>(&model_.scanState());
    scanning_->setVisible(scanning != nullptr);
    if (scanning) {
        setScanProgress(*progress_, scanning->completed, scanning->total);
    }
    const auto& session = model_.session();
    // The last-scan section needs no scan to be running and a session with a finish time; while a
    // scan runs it stays hidden even if the session has one.
    const bool finished = !scanning && session && session->finishedAt;
    lastScan_->setVisible(finished);
    if (finished) {
        const auto& recommendations = model_.recommendationRefs();
        // With no recommendations, only the time line of this section shows.
        recommended_->setVisible(!recommendations.empty());
        if (!recommendations.empty()) {
            const std::int64_t bytes = totalBytes(recommendations, [this](const Finding& finding) {
                return model_.countedBytes(finding, true);
            });
            // The count and the byte total fill the recommended string's two arguments, count
            // first.
            recommendedText_->setText(
                L10n::format(QStringLiteral("menubar.recommended"),
                             {static_cast<std::int64_t>(recommendations.size()), byteText(bytes)}));
        }
        lastScanText_->setText(
            L10n::format(QStringLiteral("summary.lastScan"), {L10n::relativeTime(*session->finishedAt)}));
    }
    // The Scan row is disabled while a scan runs, so a second scan cannot be started from the
    // popup.
    scanRow_->setEnabled(scanning == nullptr);
    // The popup grows or shrinks in height to fit the sections now visible and the texts as they
    // wrap at the fixed width.
    adjustSize();
}

// The tick runs before refresh, so the refresh reads what the tick left in the model rather than
// the state from before it.
void MenuBarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.monitorTick();
    refresh();
}

// The popup fills its own background and draws a border at 18% of the text colour. The rectangle
// is shrunk by one pixel at the right and bottom because a one-pixel pen would otherwise draw
// those edges just outside the widget.
void MenuBarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(withOpacity(palette().color(QPalette::WindowText), 0.18));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Escape closes the popup; every other key gets QWidget's default handling.
void MenuBarView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace tovra::app
