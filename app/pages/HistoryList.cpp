/*
 * Builds and paints the history page. `setHistory` turns a `HistoryLog` into a date line per
 * report and a card of its items, working out each item row's texts, widths and Trash state once;
 * `readStates` refreshes only the states. States are first read without asking any share. Rows
 * still unknown keep their earlier state, if any, while `lookOffThread` reads them on another
 * thread, and an answer for rows rebuilt since is dropped. The delegate lays each row out with
 * `geometry`, and turns clicks on its painted buttons into `actionChosen`, as do the context menu
 * and the Return key.
 */
#include "app/pages/HistoryList.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStyleOptionButton>

#include <algorithm>
#include <map>

#include "TovraCore/platform/FileSystemAnswers.hpp"
#include "TovraCore/platform/TrashedItem.hpp"
#include "TovraCore/platform/WatchedCalls.hpp"
#include "app/browser/FindingText.hpp"
#include "app/model/BoundedQString.hpp"
#include "app/model/L10n.hpp"
#include "app/model/PathText.hpp"
#include "app/model/TextInPlace.hpp"
#include "app/model/LooksAtOnce.hpp"
#include "app/pages/PagePieces.hpp"
#include "app/pages/StatusTexts.hpp"
#include "app/pages/TextWidths.hpp"
#include "app/shell/CategoryStyle.hpp"
#include "app/shell/ElidedLabel.hpp"
#include "app/shell/IconTile.hpp"
#include "app/shell/TextStyles.hpp"

namespace tovra::app {
namespace {

// The space between two buttons; the row's other parts are `kItemSpacing` apart.
constexpr int kButtonGap = 8;
/// Room between a button's text and its edges: the style's own margin is tight for a painted button.
constexpr int kButtonPadding = 14;

QFont captionFont() {
    return textFont(TextStyle::caption);
}
QFont buttonFont() {
    return QApplication::font("QPushButton");
}

const QStyle& styleOf(const QWidget* widget) {
    // Without a widget the application's style is used.
    return widget ? *widget->style() : *QApplication::style();
}

QStyleOptionButton buttonOption(const QString& text, const QWidget* widget) {
    QStyleOptionButton button;
    if (widget) {
        button.initFrom(widget);
        // The list is not the button: no animation or state of the list's own belongs to it.
        button.styleObject = nullptr;
    }
    button.text = text;
    button.fontMetrics = QFontMetrics(buttonFont());
    // Keeps only the widget's Active bit and adds Enabled and Raised, so a painted button looks
    // enabled and raised whatever state the list itself is in.
    button.state = (button.state & QStyle::State_Active) | QStyle::State_Enabled | QStyle::State_Raised;
    return button;
}

QSize buttonSize(const QString& text, const QWidget* widget) {
    const QFontMetrics metrics(buttonFont());
    const QStyleOptionButton button = buttonOption(text, widget);
    const QSize textSize(metrics.horizontalAdvance(text), metrics.height());
    QSize size = styleOf(widget).sizeFromContents(QStyle::CT_PushButton, &button, textSize, widget);
    // A button is at least its text plus `kButtonPadding` on each side. Text 90 wide gives a width
    // of at least 118, even when the style asks for less.
    size.setWidth(std::max(size.width(), textSize.width() + 2 * kButtonPadding));
    return size;
}

/// Where the parts of an item row lie inside its content rectangle.
struct RowGeometry {
    QRect tile;
    QRect status;
    std::vector<std::pair<HistoryAction, QRect>> buttons;
    QRect gone;
    QRect note;
    int textLeft = 0;
    int textWidth = 0;
};

RowGeometry geometry(const HistoryItemRow& row, const QRect& content, const HistoryRowMeasures& measures) {
    RowGeometry shape;
    const int middle = content.top() + content.height() / 2;
    // Places a part of `size` with its right edge just before `right`, centred vertically on the
    // content's middle.
    const auto centred = [&](int right, QSize size) {
        return QRect(right - size.width(), middle - size.height() / 2, size.width(), size.height());
    };
    // `right` starts one past the content's inclusive right edge, so a part placed at it ends
    // exactly on `content.right()`.
    int right = content.right() + 1;
    // From the trailing edge: the irreversible note, the buttons or the gone note, the status.
    if (row.shows.irreversibleNote) {
        shape.note = centred(right, {measures.note, measures.caption});
        right = shape.note.left() - kItemSpacing;
    }
    // Buttons are placed from the last action to the first, each inserted at the front, so
    // `buttons` keeps the row's own action order from left to right.
    for (auto action = row.shows.actions.rbegin(); action != row.shows.actions.rend(); ++action) {
        const QRect button = centred(right, measures.buttons[static_cast<std::size_t>(*action)]);
        shape.buttons.insert(shape.buttons.begin(), {*action, button});
        right = button.left() - kButtonGap;
    }
    if (!shape.buttons.empty()) {
        // The gap left after the leftmost button is `kButtonGap` (8). This swaps it for
        // `kItemSpacing` (12), moving `right` 4 further left.
        right += kButtonGap - kItemSpacing;
    }
    if (row.shows.goneFromTrash || row.shows.checking) {
        // While the row is checking, the width of the checking text is used instead of that of the
        // gone note.
        shape.gone =
            centred(right, {row.shows.checking ? measures.checking : measures.gone, measures.caption});
        right = shape.gone.left() - kItemSpacing;
    }
    // The status is always placed, immediately left of whatever is on the trailing side.
    shape.status = centred(right, {row.statusWidth, measures.caption});
    right = shape.status.left() - kItemSpacing;
    shape.tile = QRect(content.left(), middle - kItemTileSize / 2, kItemTileSize, kItemTileSize);
    shape.textLeft = shape.tile.right() + 1 + kItemSpacing;
    // The text column takes the room left between the tile and the status, and is never narrower
    // than 40.
    shape.textWidth = std::max(40, right - shape.textLeft);
    return shape;
}

/// The height of a text in the font `font` gives: one line when it fits, else wrapped at `width`.
int wrappedHeight(QFont (*font)(), int lineHeight, const QString& text, int textWidth, int width) {
    // A text whose one-line width fits takes one line of `lineHeight`; otherwise its height is
    // measured wrapped at `width`.
    if (textWidth <= width) {
        return lineHeight;
    }
    return QFontMetrics(font()).boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text).height();
}

/// The title at `width` as `HistoryRowDelegate::shownTitle` tells.
QString titleLines(const HistoryItemRow& row, int width) {
    // `textHeights` and `paintItem` treat each '\n' in the returned title as a line break.
    if (row.titleWidth <= width) {
        return row.title;
    }
    return endElided(row.title, itemTitleFont(), width, kHistoryTitleLines);
}

/// The heights of the text column's lines: the title shown as `title`, the target, then the reason, why
/// the row cannot be checked and the put-back line when the row has them (0 otherwise).
std::array<int, 5> textHeights(const HistoryItemRow& row, const QString& title, int width,
                               const HistoryRowMeasures& measures) {
    // The title's height is one line plus a line spacing per newline. Two newlines with a height
    // of 20 and a spacing of 22 give 20 + 44 = 64.
    const auto breaks = static_cast<int>(title.count(QLatin1Char('\n')));
    const auto wrapped = [&](const QString& text, int textWidth) {
        return text.isEmpty() ? 0 : wrappedHeight(captionFont, measures.caption, text, textWidth, width);
    };
    return {measures.title + breaks * measures.titleSpacing, measures.location,
            wrapped(row.reason, row.reasonWidth), wrapped(row.cannotCheck, row.cannotCheckWidth),
            row.restoredTo.isEmpty() ? 0 : measures.caption};
}

int columnHeight(const std::array<int, 5>& heights) {
    int total = 0;
    for (const int height : heights) {
        // Each non-zero height adds a 2-point gap before it unless it comes first; zero heights
        // add nothing. For example, {20, 16, 0, 14, 0} gives 20 + 18 + 16 = 54.
        total += height > 0 ? height + (total > 0 ? 2 : 0) : 0;
    }
    return total;
}

/// Gives `row` (of `result`) the Trash state `trash`, with what it shows by it.
void takeTrashState(HistoryItemRow& row, const ItemResult& result, HistoryRowTrash trash) {
    row.state = trash.state;
    // What the row shows (its actions, notes, checking) is worked out again from the new state.
    row.shows = historyRowShows(result, trash.state);
    row.cannotCheck = cannotCheckLine(trash);
    // The width is measured once here, so that measuring the row's height later can tell one line
    // from wrapped text without measuring again.
    row.cannotCheckWidth =
        row.cannotCheck.isEmpty() ? 0 : QFontMetrics(captionFont()).horizontalAdvance(row.cannotCheck);
    row.silentDisk = std::move(trash.silentDisk);
}

/// What `row` shows of its Trash state, as `historyRowTrash` gives it.
HistoryRowTrash trashStateOf(const HistoryItemRow& row) {
    return {row.state, row.silentDisk};
}

}  // namespace

HistoryListModel::~HistoryListModel() {
    // Cuts `link_` before the model goes, because the off-thread look was started with it and its
    // answer callback uses `this`.
    link_->cut();
}

HistoryRowTrash HistoryListModel::stateNow(const ItemResult& result, const HistoryLog& history,
                                           TrashSurvey& survey, TrashLook look,
                                           std::optional<HistoryRowTrash> before, std::size_t row) {
    // When the survey cannot tell the state at once, the row's index is queued for an off-thread
    // look. The row keeps its earlier state if it had one, and otherwise shows checking.
    HistoryRowTrash trash = historyRowTrash(result, history, survey, look);
    if (trash.state != HistoryRowState::checking) {
        return trash;
    }
    unknownRows_.push_back(row);
    return before.value_or(std::move(trash));
}

void HistoryListModel::setHistory(const HistoryLog& history, const std::string& dataHome) {
    std::vector<HistoryItemRow> items;
    std::vector<CardRow> rows;
    TextWidths title(itemTitleFont());
    TextWidths reason(captionFont());
    const QFontMetrics caption(captionFont());
    StatusTexts statuses([&caption](const QString& text) { return caption.horizontalAdvance(text); });
    // The states the rows had, which a row whose Trash cannot be looked at now keeps meanwhile.
    std::map<Uuid, HistoryRowTrash> before;
    // Keyed by item id, not by row, so an earlier state follows its item even when the new log
    // places it in another row.
    for (const HistoryItemRow& row : items_) {
        if (row.state != HistoryRowState::checking) {
            // The old rows still index the old `history_`, which is replaced only inside `setRows`
            // below.
            before.emplace(history_.reports[row.report].items[row.item].id(), trashStateOf(row));
        }
    }
    const auto known = [&before](const ItemResult& result) -> std::optional<HistoryRowTrash> {
        const auto found = before.find(result.id());
        return found == before.end() ? std::nullopt : std::optional<HistoryRowTrash>(found->second);
    };
    // Nothing is asked of a share here: what lies across one is read off the window's thread.
    unknownRows_.clear();
    // Each rebuild is counted, so an off-thread answer for rows made earlier is recognised and
    // dropped.
    ++rowsMade_;
    const auto answers = answersAskingNothing();
    const TrashLook look = looksAtOnce(dataHome) ? TrashLook::atOnce : TrashLook::atOnceWithoutDataHome;
    // The survey shares `trashMemory_` with every reading; `watchTrash` listens on its descriptor.
    TrashSurvey survey(dataHome, &trashMemory_, {}, answers.get());
    for (std::size_t r = 0; r < history.reports.size(); ++r) {
        const ExecutionReport& report = history.reports[r];
        // The summary's three figures are the report's succeeded, skipped and failed counts, in
        // that order.
        const QString summary = L10n::format(QStringLiteral("history.summary"),
                                             {static_cast<std::int64_t>(report.count(ItemStatus::succeeded)),
                                              static_cast<std::int64_t>(report.count(ItemStatus::skipped)),
                                              static_cast<std::int64_t>(report.count(ItemStatus::failed))});
        // Blocks 16 apart, the date line 8 above its card. A report without items (an old one, or
        // one cut short) is its date and summary alone, with no empty card under them.
        rows.push_back({.line = ListLine{.text = formattedDateTime(report.finishedAt),
                                         .style = TextStyle::headline,
                                         .weight = QFont::DemiBold,
                                         .trailing = summary,
                                         .above = r == 0 ? 0 : 16,
                                         .below = report.items.empty() ? 0 : 8}});
        for (std::size_t n = 0; n < report.items.size(); ++n) {
            const ItemResult& result = report.items[n];
            HistoryItemRow row{.report = r,
                               .item = n,
                               .category = result.item.category,
                               .title = oneLine(titleInPlace(result.item.title)),
                               .target = oneLine(wholeLocationLine(result.item)),
                               .status = statuses.of(result.status).first,
                               .statusWidth = statuses.of(result.status).second};
            // `items.size()` is the index this row takes once it is pushed below; `stateNow`
            // records it when the state is unknown.
            takeTrashState(row, result, stateNow(result, history, survey, look, known(result), items.size()));
            if (result.reason) {
                row.reason = PathText::lineWithWholePaths(*result.reason);
                row.reasonWidth = reason.atLeast(row.reason);
            }
            row.titleWidth = title.atLeast(row.title);
            if (const auto restored = history.restored.find(result.id());
                restored != history.restored.end()) {
                // A row whose item was put back gets a line naming where it went.
                row.restoredTo = oneLine(boundedLineInPlace(L10n::format(
                    QStringLiteral("history.restoredTo"), {PathText::shownWholePath(restored->second)})));
            }
            // `first` and `last` mark a report's first and last items, so each report's items form
            // one card.
            rows.push_back({.item = items.size(), .first = n == 0, .last = n + 1 == report.items.size()});
            items.push_back(std::move(row));
        }
    }
    // A text-less line that only leaves 24 of space under the last card.
    rows.push_back({.line = ListLine{.below = 24}});
    // History, data home and items are replaced inside `setRows`, between the model's change
    // signals.
    setRows(std::move(rows), [&] {
        history_ = history;
        dataHome_ = dataHome;
        items_ = std::move(items);
    });
    // Watching starts after the surveys, because a survey may just have opened the descriptor
    // `watchTrash` needs.
    watchTrash();
    lookOffThread();
}

// Reads the Trash states again for the rows already built, updates the rows that changed, and
// sends rows still unknown off the window's thread.
void HistoryListModel::readStates() {
    bool changed = false;
    unknownRows_.clear();
    const auto answers = answersAskingNothing();
    const TrashLook look = looksAtOnce(dataHome_) ? TrashLook::atOnce : TrashLook::atOnceWithoutDataHome;
    TrashSurvey survey(dataHome_, &trashMemory_, {}, answers.get());
    for (std::size_t n = 0; n < items_.size(); ++n) {
        HistoryItemRow& row = items_[n];
        const ItemResult& result = history_.reports[row.report].items[row.item];
        HistoryRowTrash trash = stateNow(result, history_, survey, look, trashStateOf(row), n);
        // Only a real change updates the row, so a reading that finds nothing new emits no
        // signals.
        if (trash != trashStateOf(row)) {
            setRowState(row, std::move(trash));
            changed = true;
        }
    }
    if (changed) {
        // A row that gains or loses its buttons may change height.
        emit layoutAboutToBeChanged();
        emit layoutChanged();
        emit dataChanged(index(0), index(rowCount() - 1));
    }
    watchTrash();
    lookOffThread();
}

void HistoryListModel::markChecking(std::size_t report, std::size_t item) {
    // An item not shown in any row is ignored.
    const QModelIndex shown = indexOf(report, item);
    if (!shown.isValid()) {
        return;
    }
    // Shows the row as checking at once, before any reading has an answer.
    setRowState(items_[row(shown.row()).item], {HistoryRowState::checking});
    emit layoutAboutToBeChanged();
    emit layoutChanged();
    emit dataChanged(shown, shown);
}

void HistoryListModel::setRowState(HistoryItemRow& row, HistoryRowTrash trash) {
    takeTrashState(row, history_.reports[row.report].items[row.item], std::move(trash));
}

void HistoryListModel::lookOffThread() {
    if (unknownRows_.empty()) {
        return;
    }
    // Only one look runs at a time. A request during a look sets `lookAgain_`, and the finishing
    // look then starts another for the rows unknown at that point.
    if (trashLook_.isPending()) {
        lookAgain_ = true;
        return;
    }
    std::vector<ItemResult> results;
    for (const std::size_t n : unknownRows_) {
        // The results are copied into the task, so the other thread holds nothing that refers into
        // the model.
        results.push_back(history_.reports[items_[n].report].items[items_[n].item]);
    }
    // The survey asks afresh each time, so that a share that answered and fell silent since is never
    // looked at unasked.
    const LookStart started = trashLook_.start(
        link_,
        [results = std::move(results), dataHome = dataHome_] {
            // This survey may ask the file systems, with each answer bounded by `kAnswerDeadline`,
            // and shares no memory with the window's surveys.
            const auto answers = FileSystemAnswers::forThisProcess(kAnswerDeadline);
            const WatchScope watch(*answers);
            TrashSurvey survey(dataHome, nullptr, {}, answers.get());
            std::vector<HistoryRowTrash> states;
            for (const ItemResult& result : results) {
                states.push_back(historyRowTrash(result, HistoryLog::empty(), survey));
            }
            return states;
        },
        [this, rows = unknownRows_, made = rowsMade_](const std::vector<HistoryRowTrash>& states) {
            // `rows` holds the indices as they were when the look started. After a rebuild they
            // may name other items, so the states are dropped.
            if (made == rowsMade_) {
                for (std::size_t n = 0; n < rows.size(); ++n) {
                    // `states` comes in the same order as `rows`, one state per queued row.
                    setRowState(items_[rows[n]], states[n]);
                }
                emit layoutAboutToBeChanged();
                emit layoutChanged();
                emit dataChanged(index(0), index(rowCount() - 1));
            }
            // Rows made or read again meanwhile asked for a look of their own.
            if (std::exchange(lookAgain_, false)) {
                lookOffThread();
            }
            // Emitted whether or not the states were applied.
            emit trashLookAnswered();
        });
    // Without a thread the rows keep their states until a later reading starts one.
    if (std::exchange(trashLookRefused_, started == LookStart::noThread) != trashLookRefused_) {
        emit trashLookRefusedChanged();
    }
}

void HistoryListModel::watchTrash() {
    // The reports that keep the surveys' memory true also tell when to survey again; the descriptor is
    // there once a survey has watched a Trash folder, and stays.
    if (trashNotifier_ != nullptr || trashMemory_.descriptor() < 0) {
        return;
    }
    // The notifier is created once, owned by the model, and is kept from then on.
    trashNotifier_ = new QSocketNotifier(trashMemory_.descriptor(), QSocketNotifier::Read, this);
    connect(trashNotifier_, &QSocketNotifier::activated, this, [this] {
        // Emits `trashChanged` only when catching up with the memory reports a change.
        if (trashMemory_.catchUp()) {
            emit trashChanged();
        }
    });
}

const HistoryItemRow& HistoryListModel::item(const QModelIndex& index) const {
    return items_[row(index.row()).item];
}

const ItemResult& HistoryListModel::result(const QModelIndex& index) const {
    const HistoryItemRow& shown = item(index);
    return history_.reports[shown.report].items[shown.item];
}

// A linear scan of all rows; it returns an invalid index when no row shows that item.
QModelIndex HistoryListModel::indexOf(std::size_t report, std::size_t item) const {
    for (int n = 0; n < rowCount(); ++n) {
        const CardRow& shown = row(n);
        if (!shown.line && items_[shown.item].report == report && items_[shown.item].item == item) {
            return index(n);
        }
    }
    return {};
}

QVariant HistoryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole &&
                             role != Qt::AccessibleDescriptionRole)) {
        return {};
    }
    const CardRow& shown = row(index.row());
    if (shown.line) {
        // A line gives its text as display and accessible text, and has no description.
        return role == Qt::AccessibleDescriptionRole ? QVariant() : QVariant(shown.line->text);
    }
    const HistoryItemRow& texts = item(index);
    if (role == Qt::AccessibleDescriptionRole) {
        // The row's painted buttons, which a screen reader cannot find on its own.
        QStringList actions;
        for (const auto action : texts.shows.actions) {
            actions << L10n::text(historyActionKey(action));
        }
        return actions.join(QStringLiteral(", "));
    }
    // The title without its placing marks comes first, then the target, then whichever of reason,
    // cannot-check note, put-back line and status are present.
    QStringList parts{withoutPlacingMarks(texts.title), texts.target};
    for (const QString& part : {texts.reason, texts.cannotCheck, texts.restoredTo, texts.status}) {
        if (!part.isEmpty()) {
            parts << part;
        }
    }
    return parts.join(QStringLiteral(", "));
}

std::optional<QRect> HistoryRowDelegate::actionRect(const QRect& rowRect, const QModelIndex& index,
                                                    HistoryAction action) const {
    const auto* model = qobject_cast<const HistoryListModel*>(index.model());
    // Lines and indexes from other models have no buttons.
    if (!model || !model->isItem(index)) {
        return std::nullopt;
    }
    // Uses the same rectangle as painting (item content less vertical padding), so the hit areas
    // match the painted buttons.
    const RowGeometry shape = geometry(
        model->item(index), itemContent(rowRect).adjusted(0, itemPaddingV(), 0, -itemPaddingV()), measures());
    for (const auto& [shown, rect] : shape.buttons) {
        if (shown == action) {
            return rect;
        }
    }
    return std::nullopt;
}

QString HistoryRowDelegate::shownTitle(const QRect& rowRect, const QModelIndex& index) const {
    const auto* model = static_cast<const HistoryListModel*>(index.model());
    const HistoryItemRow& row = model->item(index);
    // The vertical padding is not taken off here, because the title depends only on the text
    // column's width.
    const RowGeometry shape = geometry(row, itemContent(rowRect), measures());
    return titleLines(row, shape.textWidth);
}

std::optional<HistoryAction> HistoryRowDelegate::actionAt(const QRect& rowRect, const QModelIndex& index,
                                                          const QPoint& point) const {
    for (const auto action : {HistoryAction::showInTrash, HistoryAction::putBack}) {
        if (const auto rect = actionRect(rowRect, index, action); rect && rect->contains(point)) {
            return action;
        }
    }
    return std::nullopt;
}

// A button acts on release only when the press was on the same button of the same row. Every
// press, release or double click on a button returns true, so the view does not also act on it.
bool HistoryRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) {
        return false;
    }
    const auto action = actionAt(option.rect, index, mouse->position().toPoint());
    if (type == QEvent::MouseButtonPress) {
        // Each left press forgets any earlier press, including one that started outside a button.
        pressed_.reset();
        if (action) {
            pressed_ = {QPersistentModelIndex(index), *action};
        }
        return action.has_value();
    }
    if (type == QEvent::MouseButtonDblClick) {
        // The first click of the pair acted already.
        return action.has_value();
    }
    // A release always clears the stored press, whether or not it acts.
    const auto pressed = std::exchange(pressed_, std::nullopt);
    // A press on "put back" followed by a release over "show in Trash" has two different actions,
    // so nothing is chosen.
    if (action && pressed && pressed->first == index && pressed->second == *action) {
        emit actionChosen(index, *action);
        return true;
    }
    return action.has_value();
}

const HistoryRowMeasures& HistoryRowDelegate::measures() const {
    const QFont font = QApplication::font();
    // The measures are cached and rebuilt only when the application font differs from the one they
    // were taken in.
    if (!measures_ || measures_->font != font) {
        // The parent widget, when there is one, gives the style used to size the buttons.
        const QWidget* view = qobject_cast<const QWidget*>(parent());
        const QFontMetrics caption(captionFont());
        measures_ = HistoryRowMeasures{
            .font = font,
            .title = QFontMetrics(itemTitleFont()).height(),
            .titleSpacing = QFontMetrics(itemTitleFont()).lineSpacing(),
            .location = QFontMetrics(locationFont()).height(),
            .caption = caption.height(),
            .gone = caption.horizontalAdvance(L10n::text(QStringLiteral("history.goneFromTrash"))),
            .checking = caption.horizontalAdvance(L10n::text(QStringLiteral("history.checking"))),
            .note =
                caption.horizontalAdvance(L10n::text(QStringLiteral("reversibility.irreversibleToolAction"))),
            .buttons = {buttonSize(L10n::text(historyActionKey(HistoryAction::showInTrash)), view),
                        buttonSize(L10n::text(historyActionKey(HistoryAction::putBack)), view)}};
    }
    return *measures_;
}

int HistoryRowDelegate::itemHeight(int width, const QModelIndex& index) const {
    const auto* model = static_cast<const HistoryListModel*>(index.model());
    const HistoryItemRow& row = model->item(index);
    const HistoryRowMeasures& measured = measures();
    // A rectangle of height 0 is enough, since only the widths placed by `geometry` are used here.
    const RowGeometry shape = geometry(row, QRect(0, 0, width, 0), measured);
    // The content is at least as tall as the tile and as the tallest button, whatever the text
    // column needs.
    int content =
        std::max(kItemTileSize,
                 columnHeight(textHeights(row, titleLines(row, shape.textWidth), shape.textWidth, measured)));
    for (const auto& [action, rect] : shape.buttons) {
        content = std::max(content, rect.height());
    }
    // The vertical padding is added above and below.
    return content + 2 * itemPaddingV();
}

void HistoryRowDelegate::paintItem(QPainter& painter, const QStyleOptionViewItem& option,
                                   const QRect& content, const QModelIndex& index) const {
    const auto* model = static_cast<const HistoryListModel*>(index.model());
    const HistoryItemRow& row = model->item(index);
    const QPalette& palette = option.palette;
    const RowGeometry shape = geometry(row, content, measures());
    paintIconTile(painter, shape.tile, symbolName(row.category), tint(row.category, palette));

    // The text column, centred as a whole.
    const QString title = titleLines(row, shape.textWidth);
    const auto heights = textHeights(row, title, shape.textWidth, measures());
    // The column is centred: content 60 high with a column of 54 starts 3 below the content's top.
    int y = content.top() + (content.height() - columnHeight(heights)) / 2;
    painter.setFont(itemTitleFont());
    painter.setPen(palette.color(QPalette::WindowText));
    int titleY = y;
    // Each title line is drawn one title height tall, stepping down by the title's line spacing.
    for (const QString& titleLine : title.split(QLatin1Char('\n'))) {
        painter.drawText(QRect(shape.textLeft, titleY, shape.textWidth, measures().title),
                         Qt::AlignLeft | Qt::AlignVCenter, titleLine);
        titleY += measures().titleSpacing;
    }
    // Moves past the title and the same 2-point gap that `columnHeight` counts.
    y += heights[0] + 2;
    const auto line = [&](const QFont& font, const QColor& color, const QString& text, int height, bool wraps,
                          Qt::TextElideMode elide) {
        // Zero heights draw nothing and do not move `y`, matching how `columnHeight` skips them.
        if (height == 0) {
            return;
        }
        painter.setFont(font);
        painter.setPen(color);
        const QRect area(shape.textLeft, y, shape.textWidth, height);
        if (wraps) {
            painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
        } else {
            painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetrics(font).elidedText(text, elide, shape.textWidth));
        }
        y += height + 2;
    };
    // The target keeps both ends of the path by eliding in the middle.
    line(locationFont(), secondaryColor(palette), row.target, heights[1], false, Qt::ElideMiddle);
    line(captionFont(), secondaryColor(palette), row.reason, heights[2], true, Qt::ElideNone);
    line(captionFont(), secondaryColor(palette), row.cannotCheck, heights[3], true, Qt::ElideNone);
    line(captionFont(), tintColor(NamedTint::green, palette), row.restoredTo, heights[4], false,
         Qt::ElideMiddle);

    painter.setFont(captionFont());
    painter.setPen(secondaryColor(palette));
    painter.drawText(shape.status, Qt::AlignRight | Qt::AlignVCenter, row.status);
    if (row.shows.goneFromTrash || row.shows.checking) {
        painter.drawText(shape.gone, Qt::AlignRight | Qt::AlignVCenter,
                         L10n::text(row.shows.checking ? QStringLiteral("history.checking")
                                                       : QStringLiteral("history.goneFromTrash")));
    }
    if (row.shows.irreversibleNote) {
        painter.setPen(tintColor(NamedTint::red, palette));
        painter.drawText(shape.note, Qt::AlignRight | Qt::AlignVCenter,
                         L10n::text(QStringLiteral("reversibility.irreversibleToolAction")));
    }

    // The buttons, hovered and pressed as the mouse is over and on them.
    const auto* list = qobject_cast<const CardList*>(option.widget);
    // The hover point exists only when the list is a `CardList` with the mouse over it.
    const auto hover = list ? list->hoverPoint() : std::nullopt;
    for (const auto& [action, rect] : shape.buttons) {
        QStyleOptionButton button = buttonOption(L10n::text(historyActionKey(action)), option.widget);
        button.rect = rect;
        button.palette = palette;
        const bool over = hover && rect.contains(*hover);
        if (over) {
            button.state |= QStyle::State_MouseOver;
        }
        if (over && list->pressing()) {
            // A hovered button under a held left button is drawn sunken instead of raised.
            button.state = (button.state & ~QStyle::State_Raised) | QStyle::State_Sunken;
        }
        // The button's font is set inside a save and restore, so the painter's font for the next
        // row is left untouched.
        painter.save();
        painter.setFont(buttonFont());
        styleOf(option.widget).drawControl(QStyle::CE_PushButton, &button, &painter, option.widget);
        painter.restore();
    }
}

HistoryList::HistoryList(QWidget* parent)
    : CardList(parent), model_(new HistoryListModel(this)), delegate_(new HistoryRowDelegate(this)) {
    setObjectName(QStringLiteral("historyItems"));
    setModel(model_);
    setItemDelegate(delegate_);
    connect(delegate_, &HistoryRowDelegate::actionChosen, this, &HistoryList::actionChosen);
}

std::unique_ptr<QMenu> HistoryList::menuFor(const QModelIndex& index) {
    // There is no menu for a line or for an item without actions.
    if (!model_->isItem(index) || model_->item(index).shows.actions.empty()) {
        return nullptr;
    }
    auto menu = std::make_unique<QMenu>(this);
    // A persistent index lets the action check, when it fires, that the row still exists.
    const QPersistentModelIndex row(index);
    for (const auto action : model_->item(index).shows.actions) {
        menu->addAction(L10n::text(historyActionKey(action)), this, [this, row, action] {
            if (row.isValid()) {
                emit actionChosen(row, action);
            }
        });
    }
    return menu;
}

void HistoryList::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    // Return or Enter with no modifier puts back the current item when that action is offered; any
    // other key goes to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier && model_->isItem(current)) {
        const auto& actions = model_->item(current).shows.actions;
        if (std::find(actions.begin(), actions.end(), HistoryAction::putBack) != actions.end()) {
            emit actionChosen(current, HistoryAction::putBack);
            return;
        }
    }
    CardList::keyPressEvent(event);
}

}  // namespace tovra::app
