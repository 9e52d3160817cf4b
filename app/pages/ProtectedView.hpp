#pragma once

// The protected page: the user's protections and active projects (each removable), the findings of
// the last scan that are busy, and the engine's own safeguards. Rebuilt whenever the model changes.

#include <QVBoxLayout>
#include <QWidget>

namespace tovra::app {

class AppModel;
class CoalescedRefresh;

class ProtectedView final : public QWidget {
    Q_OBJECT

public:
    explicit ProtectedView(AppModel& model, QWidget* parent = nullptr);
    void refresh();

private:
    AppModel& model_;
    QVBoxLayout* cards_;
    CoalescedRefresh* refresh_;
};

}  // namespace tovra::app
