#pragma once

// A small capsule label in a colour: an optional symbol and a short text, on a faint wash of the same
// colour. The text arrives localised and is drawn as plain text on one line (elided when squeezed).

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QString>
#include <QWidget>

#include <optional>

namespace tovra::app {

/// The font of every pill's text.
[[nodiscard]] QFont pillFont();

/// The size a pill needs for `text` in `font`, with room for a symbol when `hasSymbol`.
[[nodiscard]] QSize pillSize(const QFont& font, const QString& text, bool hasSymbol);

/// Paints a pill into `area` (list delegates draw pills without a widget); the text is elided at the
/// end when the area is too narrow for it.
void paintPill(QPainter& painter, const QRect& area, const QFont& font, const QString& text,
               const std::optional<QString>& symbol, const QColor& tint, qreal devicePixelRatio);

class Pill : public QWidget {
    Q_OBJECT

public:
    Pill(QString text, std::optional<QString> symbol, QColor tint, QWidget* parent = nullptr);

    [[nodiscard]] const QString& text() const { return text_; }
    [[nodiscard]] const std::optional<QString>& symbol() const { return symbol_; }
    [[nodiscard]] const QColor& tint() const { return tint_; }

    void setText(const QString& text);
    void setSymbol(const std::optional<QString>& symbol);
    void setTint(const QColor& tint);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    static constexpr int kHorizontalPadding = 6;
    static constexpr int kVerticalPadding = 2;
    static constexpr int kSpacing = 3;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    [[nodiscard]] int symbolSize() const;
    void contentChanged();

    QString text_;
    std::optional<QString> symbol_;
    QColor tint_;
};

}  // namespace tovra::app
