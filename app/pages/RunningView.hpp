#pragma once

// The cleanup sheet while the plan runs: a ring of the items handled, the count, a note and Stop.
// Stop only asks the run to stop; the page stays until the report is in.

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <cstdint>

#include "app/model/ExecutionState.hpp"

namespace tovra::app {

class AppModel;

/// A determinate circular progress indicator, painted.
class ProgressRing final : public QWidget {
    Q_OBJECT

public:
    explicit ProgressRing(QWidget* parent = nullptr);
    /// `value` of `total` (a total below 1 counts as 1).
    void setProgress(double value, double total);
    [[nodiscard]] double fraction() const { return fraction_; }
    [[nodiscard]] QSize sizeHint() const override { return {64, 64}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_ = 0;
};

class RunningView final : public QWidget {
    Q_OBJECT

public:
    RunningView(AppModel& model, const ExecutionRunning& running, QWidget* parent = nullptr);
    void setRunning(const ExecutionRunning& running);

    [[nodiscard]] QPushButton& stopButton() const { return *stop_; }
    [[nodiscard]] QLabel& progressLabel() const { return *progress_; }

private:
    ProgressRing* ring_;
    QLabel* progress_;
    QPushButton* stop_;
};

}  // namespace tovra::app
