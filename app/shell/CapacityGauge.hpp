#pragma once

// A small round gauge of how full a volume is: a faint ring with an arc of the used share, clockwise
// from the top, and the used percentage in the middle.

#include <QColor>
#include <QWidget>

#include <optional>

namespace tovra::app {

class CapacityGauge : public QWidget {
    Q_OBJECT

public:
    explicit CapacityGauge(QWidget* parent = nullptr);

    /// The used share (held to 0…1; none is an empty gauge labelled 0%) and the colour of its arc.
    void setUsage(std::optional<double> usedFraction, const QColor& tint);

    [[nodiscard]] const QString& label() const { return label_; }
    [[nodiscard]] double shownFraction() const { return fraction_; }
    [[nodiscard]] const QColor& tint() const { return tint_; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_ = 0;
    QColor tint_;
    QString label_;
};

}  // namespace tovra::app
