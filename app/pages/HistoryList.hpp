#pragma once

// The history page's list: one block per report, newest first (its date and summary, then a card of
// its items), with painted item rows: category tile, title, target line, reason, where it was put
// back, status, and by row state the "Show in Trash" and "Put back" buttons, the gone note or the
// irreversible note. The buttons take clicks; from the keyboard, Return puts the current row back and
// the context menu (right click or the menu key) offers the row's actions.

#include <array>
#include <cstdint>
#include <memory>

#include "TovraCore/execution/HistoryLog.hpp"
#include "TovraCore/platform/TrashedItem.hpp"
#include "app/model/OffThreadLook.hpp"
#include "app/pages/CardList.hpp"
#include "app/pages/PageRules.hpp"

class QSocketNotifier;

namespace tovra::app {

/// The most lines a history row's title wraps over; where it goes on, the last ends in "…".
inline constexpr int kHistoryTitleLines = 3;

/// What an item row shows, made once per refresh. The title, the target line and the put-back line are
/// free of line breaks (`oneLine`).
struct HistoryItemRow {
    std::size_t report = 0;
    std::size_t item = 0;
    FindingCategory category = FindingCategory::largeFile;
    HistoryRowState state = HistoryRowState::noTrashState;
    /// The disk that did not answer, of a row that cannot be checked now.
    std::optional<std::string> silentDisk{};
    HistoryRowShows shows{};
    QString title{};
    QString target{};
    QString reason{};
    /// Why the row cannot be checked now (`cannotCheckLine`); empty for any other row.
    QString cannotCheck{};
    QString restoredTo{};
    QString status{};
    /// The one-line widths of the title and the reason (at most a little more: `TextWidths`) and of the
    /// status, so that laying out thousands of rows measures no text.
    int titleWidth = 0;
    int reasonWidth = 0;
    int cannotCheckWidth = 0;
    int statusWidth = 0;
};

class HistoryListModel final : public CardListModel {
    Q_OBJECT

public:
    using CardListModel::CardListModel;
    /// A look at the Trash still under way is left to end alone; its answer reaches nobody.
    ~HistoryListModel() override;

    /// Shows `history`, reading every row's Trash state from the file system (one survey of the Trash
    /// for all the rows, which reads again only the Trash entries changed since the last), with the
    /// home Trash in the folder `dataHome`. From then on the Trash folders the rows name are watched.
    /// Nothing here waits on a file system that may not answer: the rows whose Trash lies across one (or
    /// all rows not found, where the data home does) keep the state they had, `checking` until they had
    /// one, and are read again on a thread of their own, each share given the deadline; that answer is
    /// taken when it comes, unless the rows were made again since. A share that did not answer leaves
    /// its rows `cannotCheck`, read again so at every later reading. Where no thread can be made for
    /// that look, the rows keep their states and `isTrashLookRefused` says so until a later look starts.
    void setHistory(const HistoryLog& history, const std::string& dataHome);
    /// Reads the rows' Trash states again (the history itself unchanged), as `setHistory` does.
    void readStates();
    /// Shows the row of the `item`th item of the `report`th report as `checking` (a put back of it is
    /// under way) until its state is read again.
    void markChecking(std::size_t report, std::size_t item);
    /// Whether a look at the Trash is under way off the window's thread.
    [[nodiscard]] bool isLookingAtTheTrash() const { return trashLook_.isPending(); }
    /// Whether the last look at the Trash off the window's thread could not start: no thread could be
    /// made for it.
    [[nodiscard]] bool isTrashLookRefused() const { return trashLookRefused_; }

    /// What the surveys of the rows' Trash folders keep from one to the next.
    [[nodiscard]] const TrashSurveyMemory& trashMemory() const { return trashMemory_; }

    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] const HistoryItemRow& item(const QModelIndex& index) const;
    [[nodiscard]] const ItemResult& result(const QModelIndex& index) const;
    /// The row of the `item`th item of the `report`th report (newest first); invalid when there is none.
    [[nodiscard]] QModelIndex indexOf(std::size_t report, std::size_t item) const;

signals:
    /// An entry of a Trash folder that a survey of the rows listed (the home Trash's or a disk's) was
    /// made, removed or renamed, or such reports were lost: the rows' states may be out of date.
    void trashChanged();
    /// The look off the window's thread has answered, and the rows took what it found.
    void trashLookAnswered();
    /// `isTrashLookRefused` changed.
    void trashLookRefusedChanged();

private:
    /// Waits for the reports of the Trash folders the surveys watch, once there are any.
    void watchTrash();
    /// The state of `result` by a survey on the window's thread, which asks nothing; a row it cannot
    /// tell keeps `before` (when it had a state), and is noted to be read off the window's thread.
    [[nodiscard]] HistoryRowTrash stateNow(const ItemResult& result, const HistoryLog& history,
                                           TrashSurvey& survey, TrashLook look,
                                           std::optional<HistoryRowTrash> before, std::size_t row);
    /// Reads the states of the rows noted by `stateNow` on a thread of its own, or once the look under
    /// way has answered.
    void lookOffThread();
    void setRowState(HistoryItemRow& row, HistoryRowTrash trash);

    HistoryLog history_;
    std::string dataHome_;
    std::vector<HistoryItemRow> items_;
    TrashSurveyMemory trashMemory_;
    /// The rows (indexes into `items_`) whose states the last survey could not tell.
    std::vector<std::size_t> unknownRows_;
    /// How many times the rows were made: a look's answer for rows made again since is dropped.
    std::uint64_t rowsMade_ = 0;
    /// Another look is wanted once the one under way has answered.
    bool lookAgain_ = false;
    std::shared_ptr<ModelLink> link_ = std::make_shared<ModelLink>(this);
    OffThreadLook trashLook_;
    bool trashLookRefused_ = false;
    /// Readable while the surveys' Trash folders have changes to report: the page's only watcher of
    /// the Trash.
    QSocketNotifier* trashNotifier_ = nullptr;
};

/// What every item row measures alike: line heights, the notes' widths, the buttons' sizes (by
/// `HistoryAction`). Made again when the application's font changes.
struct HistoryRowMeasures {
    QFont font;
    int title = 0;
    /// From one title line to the next.
    int titleSpacing = 0;
    int location = 0;
    int caption = 0;
    int gone = 0;
    int checking = 0;
    int note = 0;
    std::array<QSize, 2> buttons;
};

class HistoryRowDelegate final : public CardListDelegate {
    Q_OBJECT

public:
    using CardListDelegate::CardListDelegate;

    /// Where the button of `action` lies in the row of `index` laid out in `rowRect`, when it shows.
    [[nodiscard]] std::optional<QRect> actionRect(const QRect& rowRect, const QModelIndex& index,
                                                  HistoryAction action) const;

    /// The title as painted in the row of `index` laid out in `rowRect`: wrapped between words, and
    /// inside a word longer than the line, over at most `kHistoryTitleLines` lines joined by line
    /// breaks, the last ending in "…" where the title goes on.
    [[nodiscard]] QString shownTitle(const QRect& rowRect, const QModelIndex& index) const;

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void actionChosen(const QModelIndex& index, HistoryAction action);

protected:
    [[nodiscard]] int itemHeight(int width, const QModelIndex& index) const override;
    void paintItem(QPainter& painter, const QStyleOptionViewItem& option, const QRect& content,
                   const QModelIndex& index) const override;
    [[nodiscard]] int itemPaddingV() const override { return 8; }

private:
    [[nodiscard]] const HistoryRowMeasures& measures() const;
    std::optional<HistoryAction> actionAt(const QRect& rowRect, const QModelIndex& index,
                                          const QPoint& point) const;

    /// The button a press went down on, so that only a release over the same button acts.
    std::optional<std::pair<QPersistentModelIndex, HistoryAction>> pressed_;
    mutable std::optional<HistoryRowMeasures> measures_;
};

class HistoryList final : public CardList {
    Q_OBJECT

public:
    explicit HistoryList(QWidget* parent = nullptr);

    [[nodiscard]] HistoryListModel& historyModel() const { return *model_; }
    [[nodiscard]] HistoryRowDelegate& rowDelegate() const { return *delegate_; }
    /// The row's actions as a menu; none when the row offers none.
    [[nodiscard]] std::unique_ptr<QMenu> menuFor(const QModelIndex& index) override;

signals:
    void actionChosen(const QModelIndex& index, HistoryAction action);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    HistoryListModel* model_;
    HistoryRowDelegate* delegate_;
};

}  // namespace tovra::app
