#pragma once

// The protected page: the user's protections and active projects (each removable), the findings of
// the last scan that are busy, and the engine's own safeguards. Rebuilt whenever the model changes.

#include <QVBoxLayout>
#include <QWidget>

namespace tovra::app {

class AppModel;
class CoalescedRefresh;
class PageHeader;

class ProtectedView final : public QWidget {
    Q_OBJECT

public:
    explicit ProtectedView(AppModel& model, QWidget* parent = nullptr);
    void refresh();

    [[nodiscard]] PageHeader& header() const { return *header_; }

private:
    AppModel& model_;
    PageHeader* header_ = nullptr;
    QVBoxLayout* cards_;
    CoalescedRefresh* refresh_;
};

}  // namespace tovra::app
