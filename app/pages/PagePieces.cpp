/*
 * Small widget factories shared by pages, each creating a new widget under the given parent and
 * returning it, plus the monospaced location font and the not-saved notice card.
 */
#include "app/pages/PagePieces.hpp"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>

#include "app/model/L10n.hpp"
#include "app/shell/NoticeCard.hpp"
#include "app/shell/SymbolIcons.hpp"
#include "app/shell/TextStyles.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {

QLabel* tintedLabel(const QString& text, TextStyle style, std::optional<QColor> color, QWidget* parent,
                    std::optional<QFont::Weight> weight) {
    auto* label = plainLabel(text, style, parent, weight);
    // Without a colour, the label keeps the tone set by plainLabel.
    if (color) {
        setTextColor(*label, *color);
    }
    return label;
}

QWidget* symbolLabel(const QString& symbol, const QString& text, const QColor& color, TextStyle style,
                     QWidget* parent, std::optional<QFont::Weight> weight) {
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto* label = tintedLabel(text, style, color, box, weight);
    auto* glyph = new QLabel(box);
    // The glyph's size is the label font's line height, so the symbol matches the text beside it
    // at any text style.
    const int size = label->fontMetrics().height();
    glyph->setPixmap(SymbolIcons::pixmap(symbol, color, size, box->devicePixelRatioF()));
    layout->addWidget(glyph);
    layout->addWidget(label);
    // A Maximum horizontal policy keeps the box at its content's width instead of stretching
    // across the row.
    box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    return box;
}

QPushButton* pageButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    // Turning off both autoDefault and default leaves Return to the button the page itself makes
    // default.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QWidget* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    // An alpha of 60 out of 255 on mid-grey makes the rule faint against light and dark
    // backgrounds alike.
    line->setStyleSheet(QStringLiteral("color: rgba(128,128,128,60);"));
    return line;
}

QFont locationFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed-width font is resized to the caption style's point size, so location
    // lines match caption text in height.
    font.setPointSizeF(textFont(TextStyle::caption).pointSizeF());
    return font;
}

QWidget* historyNotSavedNotice(const std::string& dataFolder, QWidget* parent) {
    // The data folder is converted from UTF-8 and filled into the localised body text.
    return noticeCard(
        QStringLiteral("historyNotSaved"), QStringLiteral("exclamationmark.triangle.fill"),
        tintColor(NamedTint::orange), L10n::text(QStringLiteral("history.notSaved.title")),
        {L10n::format(QStringLiteral("history.notSaved.body"), {QString::fromStdString(dataFolder)})},
        parent);
}

}  // namespace tovra::app
