/*
 * Shows a request body before it is sent. AIPayloadText renders previewJSON with each line's names
 * wrapped by inPlace, lays out left to right, and on copy strips those marks with
 * withoutPlacingMarks. The consent sheet keeps its own payload and builds the text from it, so
 * what is shown is what payload() returns. Its buttons map to QDialog's accept and reject, and
 * acceptance is disabled when compactJSON fails. The payload sheet only shows the text, with a
 * close button that accepts.
 */
#include "app/analysis/views/AISheets.hpp"

#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QVBoxLayout>

#include <memory>

#include "app/model/L10n.hpp"
#include "app/model/TextInPlace.hpp"
#include "app/shell/Labels.hpp"
#include "app/shell/SymbolIcons.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

QLabel* wrappingLabel(const QString& text, TextStyle style, QWidget* parent,
                      std::optional<QFont::Weight> weight = std::nullopt) {
    QLabel* label = plainLabel(text, style, parent, weight);
    label->setWordWrap(true);
    return label;
}

/// A symbol beside a wrapping text, both in `style`.
QWidget* symbolRow(const QString& symbol, const QString& text, TextStyle style, QWidget* parent,
                   std::optional<QFont::Weight> weight = std::nullopt) {
    // The symbol takes the row's WindowText colour and the style's line height, so it matches the
    // text beside it.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    const int size = QFontMetrics(textFont(style)).height();
    layout->addWidget(tintedSymbolLabel(symbol, size, row->palette().color(QPalette::WindowText), row), 0,
                      Qt::AlignTop);
    layout->addWidget(wrappingLabel(text, style, row, weight), 1);
    return row;
}

/// Each line of the indented body with its names in their places: the folders of a path, a name and
/// its extension, and each quoted text apart from the member's name and the punctuation around it.
QString linesInPlace(const QString& body) {
    // Each line goes to inPlace on its own, with slash, dot and double quote as separators.
    // Splitting and joining on '\n' keeps the line count unchanged.
    QStringList lines = body.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        line = inPlace(line, u"/.\"");
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

AIPayloadText::AIPayloadText(const AIPayload& payload, QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("aiPayloadText"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // An always-visible scroll bar keeps the width for wrapping the same whether or not the body
    // overflows.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(textFont(TextStyle::caption).pointSizeF());
    setFont(mono);
    // Every line reads from left to right: laid out in the direction of its first letter, the line of a
    // Hebrew name would turn its quotes and extension around.
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    document()->setDefaultTextOption(option);
    setPlainText(linesInPlace(QString::fromStdString(payload.previewJSON())));
}

// The base class's data is held in a unique_ptr so it is deleted on return. Only its plain text,
// without the placing marks, goes into the new object, whose ownership passes to the caller
// through release().
QMimeData* AIPayloadText::createMimeDataFromSelection() const {
    const std::unique_ptr<QMimeData> selected(QPlainTextEdit::createMimeDataFromSelection());
    auto plain = std::make_unique<QMimeData>();
    plain->setText(withoutPlacingMarks(selected->text()));
    return plain.release();
}

// The text widget is built from payload_ after the move, so the body on screen is the stored one.
AIConsentSheet::AIConsentSheet(AIPayload payload, QWidget* parent)
    : QDialog(parent), payload_(std::move(payload)) {
    setObjectName(QStringLiteral("aiConsentSheet"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(L10n::text(QStringLiteral("ai.consent.title")));
    // A fixed width of kWidth (560) with word-wrapping labels lets the sheet grow only in height.
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    column->addWidget(symbolRow(QStringLiteral("sparkles"), L10n::text(QStringLiteral("ai.consent.title")),
                                TextStyle::title2, this, QFont::DemiBold));
    column->addWidget(wrappingLabel(L10n::text(QStringLiteral("ai.consent.body")), TextStyle::body, this));
    auto* list = new QVBoxLayout;
    list->setSpacing(6);
    list->addWidget(symbolRow(QStringLiteral("arrow.up.doc"), L10n::text(QStringLiteral("ai.consent.sent")),
                              TextStyle::callout, this));
    list->addWidget(symbolRow(QStringLiteral("lock.doc"), L10n::text(QStringLiteral("ai.consent.notSent")),
                              TextStyle::callout, this));
    list->addWidget(symbolRow(QStringLiteral("hand.raised"),
                              L10n::text(QStringLiteral("ai.consent.noEffect")), TextStyle::callout, this));
    column->addLayout(list);

    auto* group = new QGroupBox(L10n::text(QStringLiteral("ai.payload.title")), this);
    auto* groupLayout = new QVBoxLayout(group);
    // The text's fixed kTextHeight (180) keeps a long body from stretching the sheet; it scrolls
    // instead.
    text_ = new AIPayloadText(payload_, group);
    text_->setFixedHeight(kTextHeight);
    groupLayout->addWidget(text_);
    column->addWidget(group);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(L10n::text(QStringLiteral("action.cancel")), this);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    // Without auto-default, focusing cancel does not take the default role, so Return still
    // presses accept.
    cancel_->setAutoDefault(false);
    accept_ = new QPushButton(L10n::text(QStringLiteral("ai.consent.accept")), this);
    accept_->setObjectName(QStringLiteral("acceptButton"));
    accept_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(accept_);
    column->addLayout(buttons);
    // Escape rejects through QDialog; Return presses the default button.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(accept_, &QPushButton::clicked, this, &QDialog::accept);
    // A body that cannot be encoded shows as nothing, and nothing can be accepted.
    if (!payload_.compactJSON()) {
        accept_->setEnabled(false);
        accept_->setDefault(false);
        cancel_->setDefault(true);
        cancel_->setFocus();
        return;
    }
    accept_->setFocus();
}

AIPayloadSheet::AIPayloadSheet(const AIPayload& payload, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aiPayloadSheet"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(L10n::text(QStringLiteral("ai.payload.title")));
    // A fixed size of 560 by 460; the text gets stretch 1 and at least kMinimumTextHeight (280) of
    // it.
    setFixedSize(kSize);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->addWidget(
        plainLabel(L10n::text(QStringLiteral("ai.payload.title")), TextStyle::title3, this, QFont::DemiBold));
    QLabel* explain =
        wrappingLabel(L10n::text(QStringLiteral("ai.payload.explain")), TextStyle::callout, this);
    setTextTone(*explain, TextTone::secondary);
    column->addWidget(explain);
    text_ = new AIPayloadText(payload, this);
    text_->setMinimumHeight(kMinimumTextHeight);
    column->addWidget(text_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    close_ = new QPushButton(L10n::text(QStringLiteral("action.close")), this);
    close_->setObjectName(QStringLiteral("closeButton"));
    close_->setDefault(true);
    buttons->addWidget(close_);
    column->addLayout(buttons);
    // Close accepts because the sheet offers nothing to decline.
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    close_->setFocus();
}

}  // namespace tovra::app
