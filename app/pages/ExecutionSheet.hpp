#pragma once

// The cleanup sheet's content: one page after the model's `execution`. A review that follows another
// state starts fresh (clock now, no acknowledgement); a rebuilt plan updates the same review page;
// progress updates the running page; a finished run gets a new result page, and so does a report that
// replaces the one shown (a stopped run's own, which comes after the sheet showed its journal).

#include <QStackedWidget>

#include <optional>

#include "app/model/ExecutionState.hpp"

namespace tovra::app {

class AppModel;
class FileViewer;

class ExecutionSheet final : public QStackedWidget {
    Q_OBJECT

public:
    ExecutionSheet(AppModel& model, FileViewer& fileViewer, QWidget* parent = nullptr);

    static constexpr QSize kMinimumSize{680, 540};
    static constexpr QSize kStartSize{720, 600};

private:
    void follow();
    void showPage(QWidget* page);

    AppModel& model_;
    FileViewer& fileViewer_;
    /// The index of the execution state the current page shows.
    std::size_t shownState_ = 0;
    /// The report the result page shows, once there is one.
    std::optional<ExecutionReport> shownReport_;
};

}  // namespace tovra::app
