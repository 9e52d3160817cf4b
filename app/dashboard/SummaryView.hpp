#pragma once

// The dashboard: a headline with the status of the running or last scan, then either the first-run
// hero (before any scan) or the four cards: storage, suggested cleanup, status and categories. A
// centred column of at most 1100 pixels in a scroll area. The status line's relative time is renewed
// every minute while the page is visible, so "just now" does not linger. What could not start for want
// of a thread is told under the headline.

#include <QLabel>
#include <QScrollArea>
#include <QTimer>

#include "app/model/ExecutionState.hpp"

namespace tovra::app {

class ActivationNotifier;
class AppModel;
class CoalescedRefresh;
class ScanButton;
class SuggestedCard;

class SummaryView final : public QScrollArea {
    Q_OBJECT

public:
    SummaryView(AppModel& model, ActivationNotifier& activation, QWidget* parent = nullptr);

    /// Shows the model now (its signals do so on the next event-loop turn).
    void refresh();
    [[nodiscard]] bool showsHero() const { return hero_ != nullptr; }
    /// Renews the status line's relative time; runs while the page is visible.
    [[nodiscard]] const QTimer& relativeTimeTimer() const { return relativeTime_; }

    static constexpr int kMaximumColumnWidth = 1100;
    static constexpr int kRelativeTimeRefreshMs = 60'000;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showBody(bool hero);

    AppModel& model_;
    ActivationNotifier& activation_;
    QWidget* column_;
    QLabel* statusLine_;
    ScanButton* headerButton_ = nullptr;
    QWidget* hero_ = nullptr;
    QWidget* cards_ = nullptr;
    /// The notice of stored files kept aside, while there are any to tell of.
    QWidget* setAside_ = nullptr;
    /// Says what could not start for want of a thread (a scan, a look), while the model says so.
    QWidget* noThread_ = nullptr;
    ThreadRefusals noThreadShown_;
    SuggestedCard* suggested_ = nullptr;
    QTimer relativeTime_;
    CoalescedRefresh* refresh_;
};

/// The dashboard of the application, probing access when the application becomes active.
[[nodiscard]] QWidget* makeSummaryView(AppModel& model, QWidget* parent);

}  // namespace tovra::app
