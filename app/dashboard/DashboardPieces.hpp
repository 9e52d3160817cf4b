#pragma once

// Small pieces the dashboard, the access row and the onboarding share: the application's icon, a line
// of a coloured symbol and a text, and a disclosure block.

#include <QBoxLayout>
#include <QColor>
#include <QLabel>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <optional>

#include "app/shell/TextStyles.hpp"

namespace tovra::app {

/// The application's icon at `size` pixels: the window icon the desktop gave it, else its drive symbol
/// on a tile.
[[nodiscard]] QWidget* applicationIcon(int size, QWidget* parent);

/// A symbol in `color` beside a plain text in `style`; the text label is named `textName`.
[[nodiscard]] QWidget* symbolLine(const QString& symbol, const QColor& color, const QString& text,
                                  TextStyle style, QWidget* parent,
                                  std::optional<QFont::Weight> weight = std::nullopt);

/// The same for a text that holds parts from outside (a path): plain text that wraps anywhere
/// (OutsideTextLabel), named "lineText" too.
[[nodiscard]] QWidget* outsideTextLine(const QString& symbol, const QColor& color, const QString& text,
                                       TextStyle style, QWidget* parent);

/// `from` moved towards `to` by `amount` (0 to 1), opacity included.
[[nodiscard]] QColor mixColor(const QColor& from, const QColor& to, qreal amount);

/// A symbol, or a filled circle, drawn at paint time for the device it lands on, so it stays crisp at
/// any scale.
class Glyph final : public QWidget {
    Q_OBJECT

public:
    enum class Shape { symbol, dot };

    Glyph(Shape shape, QString symbol, QColor color, int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shape shape_;
    QString symbol_;
    QColor color_;
};

/// A large bold figure: `size` is its size where the body text is 13.
[[nodiscard]] QLabel* figureLabel(const QString& text, qreal size, QWidget* parent);

/// A title with a disclosure arrow that shows or hides the content below it; starts collapsed.
class Disclosure final : public QWidget {
    Q_OBJECT

public:
    Disclosure(const QString& title, TextStyle style, QWidget* parent = nullptr);

    [[nodiscard]] QVBoxLayout* contentLayout() const { return contentLayout_; }
    [[nodiscard]] bool isExpanded() const { return header_->isChecked(); }
    void setExpanded(bool expanded);
    [[nodiscard]] QToolButton& header() const { return *header_; }

signals:
    void expandedChanged(bool expanded);

private:
    QToolButton* header_;
    QWidget* content_;
    QVBoxLayout* contentLayout_;
};

}  // namespace tovra::app
