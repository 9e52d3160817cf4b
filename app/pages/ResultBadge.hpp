#pragma once

// The result's round badge: a wash of the tint, a disc of it with its shadow, and a white symbol. It
// enters once, when first shown: the wash grows from 0.6 of its size and the symbol with it, with the
// shared spring.

#include <QColor>
#include <QString>
#include <QWidget>

namespace tovra::app {

class ResultBadge final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal appearance READ appearance WRITE setAppearance)

public:
    ResultBadge(QColor tint, QString symbol, QWidget* parent = nullptr);

    /// How far the entrance has come: 0 until first shown, 1 once it has run.
    [[nodiscard]] qreal appearance() const { return appearance_; }
    void setAppearance(qreal appearance);

    static constexpr int kSize = 104;
    static constexpr int kDisc = 72;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor tint_;
    QString symbol_;
    qreal appearance_ = 0;
    bool entered_ = false;
};

}  // namespace tovra::app
