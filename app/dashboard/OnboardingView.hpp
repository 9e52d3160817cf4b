#pragma once

// The first-run guide, a fixed 640 × 560 sheet of three steps: a welcome, the folders to scan
// (Continue waits for at least one), then access, notifications and starting at login. Every change on
// the way is saved as it is made; Finish marks onboarding complete (one save) and starts the first
// scan, unless one is running. The sheet holding it closes once the model says onboarding is complete.

#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>

#include <memory>

#include "app/dashboard/SettingsServices.hpp"

namespace tovra::app {

class AppModel;

/// Three capsules, the current step's wide and in the accent colour. Its `position` moves with the
/// shared spring between steps.
class StepIndicator final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal position READ position WRITE setPosition)

public:
    explicit StepIndicator(QWidget* parent = nullptr);

    [[nodiscard]] qreal position() const { return position_; }
    void setPosition(qreal position);
    /// Moves to `step` and names it for screen readers.
    void showStep(int step);

    [[nodiscard]] QSize sizeHint() const override;

    static constexpr int kSteps = 3;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal position_ = 0;
};

class OnboardingView final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int pageOffset READ pageOffset WRITE setPageOffset)

public:
    OnboardingView(AppModel& model, SettingsServices services, QWidget* parent = nullptr);

    [[nodiscard]] int step() const { return step_; }
    void back();
    void next();
    /// Marks onboarding complete (one save), then starts the first scan unless one runs.
    void finish();

    /// How far the current page stands from its place towards the trailing edge; the shared spring
    /// brings a new page in from there.
    [[nodiscard]] int pageOffset() const { return pageOffset_; }
    void setPageOffset(int offset);

    static constexpr QSize kSize{640, 560};
    static constexpr int kSlideDistance = 40;
    static constexpr int kLastStep = 2;

private:
    void showStep(int step);
    void refreshButtons();

    AppModel& model_;
    std::shared_ptr<ActivationNotifier> activation_;
    int step_ = 0;
    int pageOffset_ = 0;
    QStackedWidget* pages_;
    StepIndicator* indicator_;
    QPushButton* back_;
    QPushButton* continue_;
    QPushButton* finish_;
};

/// The onboarding of the application, with its own folder dialog.
[[nodiscard]] QWidget* makeOnboardingView(AppModel& model, QWidget* parent);

}  // namespace tovra::app
