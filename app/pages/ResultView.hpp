#pragma once

// The cleanup sheet's last page: how the run ended, what it moved or freed, the free space now and its
// change, and every item's outcome; opens the Trash, leads to the history, or closes the sheet.

#include <QPushButton>
#include <QWidget>

#include "TovraCore/execution/ExecutionReport.hpp"

namespace tovra::app {

class AppModel;
class FileViewer;
class ResultItemList;

class ResultView final : public QWidget {
    Q_OBJECT

public:
    /// Takes from `report` only what it shows: its texts cut, never the report's whole texts.
    ResultView(AppModel& model, const ExecutionReport& report, FileViewer& fileViewer,
               QWidget* parent = nullptr);

    [[nodiscard]] QPushButton& historyButton() const { return *history_; }
    [[nodiscard]] QPushButton& doneButton() const { return *done_; }
    /// Absent when nothing went to the Trash.
    [[nodiscard]] QPushButton* trashButton() const { return trash_; }
    [[nodiscard]] ResultItemList& itemList() const { return *items_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    AppModel& model_;
    QPushButton* history_;
    QPushButton* done_;
    ResultItemList* items_ = nullptr;
    QPushButton* trash_ = nullptr;
};

}  // namespace tovra::app
