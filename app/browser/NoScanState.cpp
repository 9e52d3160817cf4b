/*
 * Builds the centred "nothing here" views: the pre-scan state with its scan button, and a general
 * placeholder for unavailable content. Both share one vertical column built by
 * `unavailableColumn`. That column opens with a stretch, and each caller adds the closing stretch
 * after any extra widgets, so the block sits vertically centred.
 */
#include "app/browser/NoScanState.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "app/dashboard/ScanButton.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/Labels.hpp"
#include "app/shell/SymbolIcons.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

// The layout is installed on `content` itself. It has a leading stretch but no trailing one, so
// the caller must add the trailing stretch after its own widgets.
QVBoxLayout* unavailableColumn(QWidget& content, const QString& symbol, const QString& title,
                               const QString& message) {
    auto* column = new QVBoxLayout(&content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    column->addStretch(1);
    auto* icon = new QLabel(&content);
    icon->setPixmap(SymbolIcons::pixmap(symbol, secondaryColor(), 44, content.devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto* heading = plainLabel(title, TextStyle::title3, &content, QFont::Bold);
    heading->setObjectName(QStringLiteral("unavailableTitle"));
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    auto* text = plainLabel(message, TextStyle::body, &content);
    text->setObjectName(QStringLiteral("unavailableMessage"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    setTextTone(*text, TextTone::secondary);
    column->addWidget(text);
    return column;
}

}  // namespace

NoScanState::NoScanState(AppModel& model, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("noScanState"));
    auto* column = unavailableColumn(*this, QStringLiteral("magnifyingglass"),
                                     L10n::text(QStringLiteral("summary.noScan.title")),
                                     L10n::text(QStringLiteral("summary.noScan.message")));
    column->addSpacing(8);
    // The scan button goes between the message and the closing stretch, so it is centred together
    // with the text.
    column->addWidget(new ScanButton(model, true, this), 0, Qt::AlignHCenter);
    column->addStretch(1);
}

QWidget* makeUnavailableContent(const QString& symbol, const QString& title, const QString& message,
                                QWidget* parent) {
    auto* content = new QWidget(parent);
    content->setObjectName(QStringLiteral("unavailable"));
    // Here no widget follows the message, so the closing stretch is added straight away.
    unavailableColumn(*content, symbol, title, message)->addStretch(1);
    return content;
}

}  // namespace tovra::app
