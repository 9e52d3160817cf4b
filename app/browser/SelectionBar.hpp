#pragma once

// The floating bar over the bottom of a finding page while anything is selected: how many findings
// and how many bytes the selection would free, a clear button (the manual overrides stay) and the
// preview button that builds the plan. With nothing selected it is hidden and takes no room. It rises
// into place and fades in with the shared spring, and falls back to the page's bottom edge fading out
// when the selection empties; only then is it hidden.
//
// Ctrl+Return previews wherever the focus is in the page's window (the sidebar, the search field), as
// long as the bar is shown. The shortcut belongs to the page that holds the bar and answers only while
// that page is visible, so of several pages built at once only the shown one answers.

#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QWidget>

#include <cstdint>

namespace tovra::app {

class AppModel;
class CoalescedRefresh;
class FadingShadow;

/// The bar's figures: the number of the visible findings that are selected, and their reclaimable total
/// (a selected finding inside another selected one counted once). Ids of findings no longer visible
/// count nothing.
struct SelectionFigures {
    std::int64_t count = 0;
    std::int64_t reclaimableBytes = 0;

    friend bool operator==(const SelectionFigures&, const SelectionFigures&) = default;
};

[[nodiscard]] SelectionFigures selectionFigures(const AppModel& model);

class SelectionBar final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal fade READ fade WRITE setFade)

public:
    /// Lies over `page`, at its bottom centre.
    SelectionBar(AppModel& model, QWidget& page);

    /// Shows the model's selection now (its signals do so on the next event-loop turn).
    void refresh();

    [[nodiscard]] QLabel& countLabel() const { return *count_; }
    [[nodiscard]] QLabel& sizeLabel() const { return *size_; }
    [[nodiscard]] QPushButton& clearButton() const { return *clear_; }
    [[nodiscard]] QPushButton& previewButton() const { return *preview_; }
    [[nodiscard]] QShortcut& previewShortcut() const { return *shortcut_; }

    /// How opaque the bar is drawn, its shadow included: 0 to 1. Reaching 0 while it falls back hides it.
    [[nodiscard]] qreal fade() const { return fade_; }
    void setFade(qreal fade);
    /// Whether the bar is falling back after the selection emptied.
    [[nodiscard]] bool isLeaving() const { return leaving_; }

    static constexpr int kMaximumWidth = 620;
    static constexpr int kMargin = 16;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    void preview();

    AppModel& model_;
    QWidget& page_;
    QLabel* count_;
    QLabel* size_;
    QPushButton* clear_;
    QPushButton* preview_;
    QShortcut* shortcut_;
    FadingShadow* shadow_;
    CoalescedRefresh* refresh_;
    qreal fade_ = 1;
    bool leaving_ = false;
};

}  // namespace tovra::app
