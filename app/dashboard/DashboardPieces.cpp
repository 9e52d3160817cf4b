/*
 * Builds the widgets the pages share: the icon, lines made of a symbol and a text, scaled figure
 * labels and a collapsible block. Both line builders create a container and its label, then hand
 * them to lineWith, which places a Glyph sized to the text's line height beside the label. A Glyph
 * draws its symbol from SymbolIcons on each paint, using the device's pixel ratio. A Disclosure
 * keeps its open state only in its header button's checked flag.
 */
#include "app/dashboard/DashboardPieces.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/shell/IconTile.hpp"
#include "app/shell/Labels.hpp"
#include "app/shell/OutsideTextLabel.hpp"
#include "app/shell/SymbolIcons.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {

QWidget* applicationIcon(int size, QWidget* parent) {
    const QIcon icon = QApplication::windowIcon();
    // Without a window icon, the drive symbol on a blue tile is used instead, at the same size.
    if (icon.isNull()) {
        return new IconTile(QStringLiteral("internaldrive"), tintColor(NamedTint::blue), size, parent);
    }
    auto* label = new QLabel(parent);
    label->setPixmap(icon.pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

namespace {

/// `label` (made in `line`) beside a symbol as high as its text's line, at `alignment` beside the text.
QWidget* lineWith(QWidget* line, QLabel* label, const QString& symbol, const QColor& color,
                  Qt::Alignment alignment) {
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    label->setObjectName(QStringLiteral("lineText"));
    // The symbol is as tall as one line of the label's font, so it matches a single line of text.
    const int size = QFontMetrics(label->font()).height();
    layout->addWidget(new Glyph(Glyph::Shape::symbol, symbol, color, size, line), 0, alignment);
    // Stretch 1 gives the text all the width the symbol leaves free.
    layout->addWidget(label, 1);
    return line;
}

}  // namespace

QWidget* symbolLine(const QString& symbol, const QColor& color, const QString& text, TextStyle style,
                    QWidget* parent, std::optional<QFont::Weight> weight) {
    auto* line = new QWidget(parent);
    auto* label = plainLabel(text, style, line, weight);
    label->setWordWrap(true);
    // Centred vertically, so a wrapped text keeps its symbol at mid-height.
    return lineWith(line, label, symbol, color, Qt::AlignVCenter);
}

QWidget* outsideTextLine(const QString& symbol, const QColor& color, const QString& text, TextStyle style,
                         QWidget* parent) {
    auto* line = new QWidget(parent);
    // A text of several lines keeps its symbol beside its first.
    return lineWith(line, new OutsideTextLabel(text, style, line), symbol, color, Qt::AlignTop);
}

QColor mixColor(const QColor& from, const QColor& to, qreal amount) {
    // The blend is linear in each channel. Example: moving black towards white by 0.25 gives 0.25
    // in each colour channel, and alpha is blended the same way.
    const auto blend = [amount](float a, float b) { return static_cast<float>(a + (b - a) * amount); };
    return QColor::fromRgbF(blend(from.redF(), to.redF()), blend(from.greenF(), to.greenF()),
                            blend(from.blueF(), to.blueF()), blend(from.alphaF(), to.alphaF()));
}

Glyph::Glyph(Shape shape, QString symbol, QColor color, int size, QWidget* parent)
    : QWidget(parent), shape_(shape), symbol_(std::move(symbol)), color_(std::move(color)) {
    // The widget is square and fixed; the size given is both its extent and its drawing size.
    setFixedSize(size, size);
}

void Glyph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (shape_ == Shape::dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        // A dot fills the whole square as a circle and draws no symbol.
        painter.drawEllipse(QRectF(rect()));
        return;
    }
    const qreal ratio = painter.device()->devicePixelRatioF();
    // SymbolIcons gets the logical width and the device's pixel ratio, and the result is drawn
    // into the widget's logical rectangle.
    painter.drawPixmap(QRect(QPoint(0, 0), size()), SymbolIcons::pixmap(symbol_, color_, width(), ratio));
}

QLabel* figureLabel(const QString& text, qreal size, QWidget* parent) {
    auto* label = plainLabel(text, TextStyle::body, parent, QFont::Bold);
    QFont font = label->font();
    // The size is scaled against 13, the body text's size. Example: a size of 26 doubles the
    // font's point size.
    font.setPointSizeF(font.pointSizeF() * size / 13.0);
    label->setFont(font);
    return label;
}

Disclosure::Disclosure(const QString& title, TextStyle style, QWidget* parent)
    : QWidget(parent), header_(new QToolButton(this)), content_(new QWidget(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_->setText(title);
    header_->setFont(textFont(style));
    header_->setCheckable(true);
    header_->setAutoRaise(true);
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setArrowType(Qt::RightArrow);
    column->addWidget(header_, 0, Qt::AlignLeft);
    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(4, 4, 0, 0);
    column->addWidget(content_);
    // The block starts collapsed. Only the toggled handler below changes the arrow and the
    // content's visibility, and it emits expandedChanged.
    content_->setVisible(false);
    connect(header_, &QToolButton::toggled, this, [this](bool expanded) {
        header_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
        content_->setVisible(expanded);
        emit expandedChanged(expanded);
    });
}

void Disclosure::setExpanded(bool expanded) {
    // Goes through the button so the toggled handler does the rest. Setting the state the button
    // already has emits nothing.
    header_->setChecked(expanded);
}

}  // namespace tovra::app
