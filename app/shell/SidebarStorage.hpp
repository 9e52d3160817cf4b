#pragma once

// The storage card at the foot of the sidebar: the volume that holds the home folder, its usage bar
// (orange while the disk is low) and its free and total space. Without a disk reading it is hidden and
// takes no space.

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

namespace tovra::app {

class AppModel;
class CoalescedRefresh;
class ElidedLabel;

class SidebarStorage final : public QWidget {
    Q_OBJECT
    /// Whether the bar shows a low disk (orange).
    Q_PROPERTY(bool low READ isLow)

public:
    explicit SidebarStorage(AppModel& model, QWidget* parent = nullptr);

    /// Shows the model's reading now (the model's signals do so on the next event-loop turn).
    void refresh();

    [[nodiscard]] bool isLow() const { return low_; }
    [[nodiscard]] const ElidedLabel& nameLabel() const { return *name_; }
    [[nodiscard]] const QProgressBar& bar() const { return *bar_; }
    [[nodiscard]] const QLabel& spaceLabel() const { return *space_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppModel& model_;
    QLabel* symbol_;
    ElidedLabel* name_;
    QProgressBar* bar_;
    QLabel* space_;
    CoalescedRefresh* refresh_;
    bool low_ = false;
};

}  // namespace tovra::app
