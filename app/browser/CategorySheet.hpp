#pragma once

// The sheet of one category: every visible finding of it (the search ignored) in a list on the left,
// the picked finding's detail on the right, and a footer that sums up the whole cleanup selection and
// leads to the plan. The first finding is picked when the sheet opens; the picked id is the sheet's
// own and has nothing to do with the cleanup selection. A picked finding that left the session shows
// the "category.pick.*" placeholder.
//
// Preview closes the sheet and builds the plan on the next turn of the event loop, unless a cleanup is
// under way by then.

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "TovraCore/model/Enumerations.hpp"
#include "app/browser/FindingDetailView.hpp"
#include "app/browser/FindingRefs.hpp"

namespace tovra::app {

class CoalescedRefresh;
class FindingList;

class CategorySheet final : public QWidget {
    Q_OBJECT

public:
    CategorySheet(AppModel& model, FindingCategory category, std::function<void()> dismiss,
                  BrowserEnvironment environment, QWidget* parent = nullptr);

    /// Follows the model now (its signals do so on the next event-loop turn).
    void refresh();

    [[nodiscard]] const std::optional<std::string>& pickedID() const { return picked_; }
    [[nodiscard]] FindingList& list() const { return *list_; }
    [[nodiscard]] QWidget& detailPane() const { return *detailPane_; }
    [[nodiscard]] QLabel& summaryLabel() const { return *summary_; }
    [[nodiscard]] QLabel& footerLabel() const { return *footer_; }
    [[nodiscard]] QPushButton& previewButton() const { return *preview_; }

    static constexpr QSize kMinimumSize{900, 580};
    static constexpr QSize kStartSize{980, 660};

    [[nodiscard]] QSize sizeHint() const override { return kStartSize; }

private:
    void pick(std::optional<std::string> id);
    void showDetail();
    void preview();

    AppModel& model_;
    FindingCategory category_;
    std::function<void()> dismiss_;
    BrowserEnvironment environment_;
    FindingSnapshot snapshot_;
    std::optional<std::string> picked_;
    /// The finding the detail pane shows, to rebuild it only when that changes.
    std::optional<Finding> shown_;
    QLabel* summary_;
    FindingList* list_;
    QWidget* detailPane_;
    QWidget* detail_ = nullptr;
    QLabel* footer_;
    QPushButton* preview_;
    CoalescedRefresh* refresh_;
    bool syncing_ = false;
};

}  // namespace tovra::app
