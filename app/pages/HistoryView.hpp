#pragma once

// The history page: every recorded cleanup, newest first, one row per item, with put back for what
// still lies in the Trash. Row states come from the file system, so they are read again when the
// history changes, when the page shows, when the application becomes active and when an entry of a
// Trash folder the rows name changes (the home Trash's or a disk's own). While the start checks the
// cleanups earlier processes left, the page says so; what could not start for want of a thread (that
// check, or the look at the Trash) it says too, and asks again at each refresh.

#include <QVBoxLayout>
#include <QWidget>

#include <string>

#include "app/pages/PageRules.hpp"

namespace tovra::app {

class AppModel;
class CoalescedRefresh;
class DestinationChooser;
class FileViewer;
class HistoryList;
class MessageSink;
class PageHeader;

struct HistoryEnvironment {
    FileViewer& fileViewer;
    DestinationChooser& chooser;
    MessageSink& messages;
};

class HistoryView final : public QWidget {
    Q_OBJECT

public:
    HistoryView(AppModel& model, HistoryEnvironment environment, QWidget* parent = nullptr);

    /// Reads the rows' Trash states again, and the history when it changed.
    void refresh();

    /// Puts back the `item`th item of the `report`th report (both counted from 0, reports newest
    /// first) as its "Put back" button does: on the next turn of the event loop, through the chooser
    /// and the message sink. False, and nothing happens, when that row offers no put back.
    bool putBack(std::size_t report, std::size_t item);

    [[nodiscard]] HistoryList& list() const { return *list_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void act(const QModelIndex& index, HistoryAction action);

    AppModel& model_;
    HistoryEnvironment environment_;
    PageHeader* header_;
    HistoryList* list_;
    QWidget* empty_ = nullptr;
    /// Shown while the history could not be saved.
    QWidget* notSaved_ = nullptr;
    /// Shown while the start checks the cleanups earlier processes left.
    QWidget* checkingLeft_ = nullptr;
    /// Shown while a check or a look of the page's could not start for want of a thread.
    QWidget* noThread_ = nullptr;
    /// What `noThread_` says.
    QStringList noThreadTexts_;
    /// Whether the history changed since the rows were made; else a refresh reads only their states.
    bool historyChanged_ = true;
    /// Whether the rows were read in this turn of the event loop.
    bool readThisTurn_ = false;
    QVBoxLayout* body_;
    CoalescedRefresh* refresh_;
};

}  // namespace tovra::app
