#pragma once

// The history page: every recorded cleanup, newest first, one row per item, with put back for what
// still lies in the Trash. Row states come from the file system, so they are read again when the
// history changes, when the page shows, when the application becomes active and when the home Trash's
// files folder changes.

#include <QFileSystemWatcher>
#include <QVBoxLayout>
#include <QWidget>

#include <string>

namespace tovra::app {

class AppModel;
class CoalescedRefresh;
class DestinationChooser;
class FileViewer;
class MessageSink;

struct HistoryEnvironment {
    FileViewer& fileViewer;
    DestinationChooser& chooser;
    MessageSink& messages;
};

class HistoryView final : public QWidget {
    Q_OBJECT

public:
    HistoryView(AppModel& model, HistoryEnvironment environment, QWidget* parent = nullptr);

    /// Builds the rows again from the history and the file system.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppModel& model_;
    HistoryEnvironment environment_;
    QVBoxLayout* body_;
    QFileSystemWatcher trashWatcher_;
    CoalescedRefresh* refresh_;
};

}  // namespace tovra::app
