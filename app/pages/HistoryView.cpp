/*
 * Builds the history page: a header above a body layout that holds the report list, with notices
 * inserted at the top of the body and an empty-state box added at its end. Signals from the model,
 * the list's model and the application state all go to one coalesced request, which calls
 * refresh(). The historyChanged_ flag decides whether a refresh rebuilds the rows or only rereads
 * their Trash states. The readThisTurn_ flag is set by each refresh and cleared on the next turn
 * of the event loop, so showEvent skips the request when the rows were just read. Row actions go
 * through act(), and putBack() reaches it only for a row that is in the Trash.
 */
#include "app/pages/HistoryView.hpp"

#include <QGuiApplication>
#include <QTimer>

#include <utility>

#include "app/browser/PageHeader.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/pages/HistoryList.hpp"
#include "app/pages/PagePieces.hpp"
#include "app/pages/PageRules.hpp"
#include "app/pages/PutBack.hpp"
#include "app/platform/FileViewer.hpp"
#include "app/shell/CoalescedRefresh.hpp"
#include "app/shell/NoticeCard.hpp"
#include "app/shell/SymbolIcons.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

/// The body of a page without reports: that there are none, or, while the start checks the cleanups
/// earlier processes left (which may add some), that it is checking.
QWidget* emptyState(QWidget* parent, bool checking) {
    auto* box = new QWidget(parent);
    // The two states carry different object names, so each can be found or styled apart from the
    // other.
    box->setObjectName(checking ? QStringLiteral("historyChecking") : QStringLiteral("historyEmpty"));
    auto* layout = new QVBoxLayout(box);
    // Stretches above and below the content centre it vertically in the body.
    layout->addStretch();
    auto* glyph = new QLabel(box);
    // The 44-point symbol is drawn at the widget's device pixel ratio, so it stays sharp on
    // high-density screens.
    glyph->setPixmap(SymbolIcons::pixmap(QStringLiteral("clock.arrow.circlepath"), secondaryColor(), 44,
                                         box->devicePixelRatioF()));
    layout->addWidget(glyph, 0, Qt::AlignHCenter);
    layout->addWidget(plainLabel(L10n::text(checking ? QStringLiteral("history.checkingLastCleanups")
                                                     : QStringLiteral("history.empty.title")),
                                 TextStyle::title3, box, QFont::Bold),
                      0, Qt::AlignHCenter);
    // While checking, only the checking title shows, with no explanation beneath it.
    if (!checking) {
        auto* message = plainLabel(L10n::text(QStringLiteral("history.empty.message")), TextStyle::body, box);
        message->setWordWrap(true);
        message->setAlignment(Qt::AlignHCenter);
        setTextTone(*message, TextTone::secondary);
        layout->addWidget(message);
    }
    layout->addStretch();
    return box;
}

}  // namespace

// Member order matters here: refresh_ is built last and captures this, and body_ gets no parent
// until the outer layout adopts it.
HistoryView::HistoryView(AppModel& model, HistoryEnvironment environment, QWidget* parent)
    : QWidget(parent),
      model_(model),
      environment_(environment),
      header_(new PageHeader(L10n::text(QStringLiteral("sidebar.history")),
                             L10n::text(QStringLiteral("page.history.subtitle")), this)),
      list_(new HistoryList(this)),
      body_(new QVBoxLayout),
      refresh_(new CoalescedRefresh([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("historyPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header_);
    body_->setContentsMargins(0, 0, 0, 0);
    // Stretch 1 gives the list all the height left under the header and any notices.
    body_->addWidget(list_, 1);
    layout->addLayout(body_, 1);

    connect(&list_->historyModel(), &HistoryListModel::trashChanged, refresh_, &CoalescedRefresh::request);
    // Only a changed history sets the flag, so the next refresh rebuilds the rows; every other
    // signal leads to a reread of their states.
    connect(&model_, &AppModel::historyChanged, this, [this] {
        historyChanged_ = true;
        refresh_->request();
    });
    connect(&model_, &AppModel::historySavedChanged, refresh_, &CoalescedRefresh::request);
    connect(&model_, &AppModel::checkingLeftRecordsChanged, refresh_, &CoalescedRefresh::request);
    connect(&model_, &AppModel::threadRefusalsChanged, refresh_, &CoalescedRefresh::request);
    connect(&list_->historyModel(), &HistoryListModel::trashLookRefusedChanged, refresh_,
            &CoalescedRefresh::request);
    // Only activation triggers a reread; going inactive or hidden asks for nothing.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            refresh_->request();
        }
    });
    connect(list_, &HistoryList::actionChosen, this,
            [this](const QModelIndex& index, HistoryAction action) { act(index, action); });
    // historyChanged_ starts true, so this first refresh builds the rows with setHistory.
    refresh();
}

void HistoryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A page made (or refreshed) and shown in one turn of the event loop has just read its rows.
    if (!readThisTurn_) {
        refresh_->request();
    }
}

void HistoryView::refresh() {
    // What the start could not check for want of a thread is asked again whenever the page reads.
    model_.checkLeftRecordsAgain();
    const HistoryLog& history = model_.history();
    // std::exchange returns the old flag and clears it in one step, so a history change is taken
    // exactly once.
    if (std::exchange(historyChanged_, false)) {
        list_->historyModel().setHistory(history, model_.dataHome());
    } else {
        list_->historyModel().readStates();
    }
    // The empty state is rebuilt on every refresh. The old box is hidden at once and deleted only
    // when control returns to the event loop.
    if (empty_) {
        empty_->hide();
        empty_->deleteLater();
        empty_ = nullptr;
    }
    // The notice changes only with whether the history is saved; most refreshes leave it as it is.
    if (model_.isHistorySaved() && notSaved_) {
        notSaved_->hide();
        notSaved_->deleteLater();
        notSaved_ = nullptr;
    } else if (!model_.isHistorySaved() && !notSaved_) {
        notSaved_ = new QWidget(this);
        auto* margins = new QVBoxLayout(notSaved_);
        margins->setContentsMargins(24, 0, 24, 12);
        margins->addWidget(historyNotSavedNotice(model_.dataFolder(), notSaved_));
        // Each new notice goes to index 0, so it lands above any notice already in the body.
        body_->insertWidget(0, notSaved_);
    }
    // While the start checks the last cleanups, the history may gain some: an empty one says it checks,
    // and one with reports says so above them.
    const bool checking = model_.isCheckingLeftRecords();
    // An empty history shows the checking text in its empty state instead, so the separate line
    // appears only above existing reports.
    const bool checkingLine = checking && !history.reports.empty();
    // The line is created or removed only when the wanted state differs from the widget's
    // presence.
    if (checkingLine != (checkingLeft_ != nullptr)) {
        if (checkingLeft_) {
            checkingLeft_->hide();
            checkingLeft_->deleteLater();
            checkingLeft_ = nullptr;
        } else {
            checkingLeft_ = new QWidget(this);
            checkingLeft_->setObjectName(QStringLiteral("checkingLastCleanups"));
            auto* margins = new QVBoxLayout(checkingLeft_);
            margins->setContentsMargins(24, 0, 24, 12);
            auto* line = plainLabel(L10n::text(QStringLiteral("history.checkingLastCleanups")),
                                    TextStyle::callout, checkingLeft_);
            setTextTone(*line, TextTone::secondary);
            margins->addWidget(line);
            body_->insertWidget(0, checkingLeft_);
        }
    }
    QStringList noThread;
    if (model_.threadRefusals().leftRecords) {
        noThread << L10n::text(QStringLiteral("thread.refused.leftRecords"));
    }
    if (list_->historyModel().isTrashLookRefused()) {
        noThread << L10n::text(QStringLiteral("thread.refused.trash"));
    }
    // The card is rebuilt only when its lines change. For example, if it shows only the
    // left-records line and the Trash look is then refused too, the old card is removed and a card
    // with both lines is inserted.
    if (noThread != noThreadTexts_) {
        if (noThread_) {
            noThread_->hide();
            noThread_->deleteLater();
            noThread_ = nullptr;
        }
        noThreadTexts_ = noThread;
        if (!noThread.isEmpty()) {
            noThread_ = new QWidget(this);
            auto* margins = new QVBoxLayout(noThread_);
            margins->setContentsMargins(24, 0, 24, 12);
            margins->addWidget(
                noticeCard(QStringLiteral("historyWithoutThread"),
                           QStringLiteral("exclamationmark.triangle.fill"), tintColor(NamedTint::orange),
                           L10n::text(QStringLiteral("thread.refused.title")), noThread, noThread_));
            body_->insertWidget(0, noThread_);
        }
    }
    // With no reports the list is hidden, and a fresh empty-state box fills the rest of the body
    // with stretch 1.
    list_->setVisible(!history.reports.empty());
    if (history.reports.empty()) {
        empty_ = emptyState(this, checking);
        body_->addWidget(empty_, 1);
    }
    // Only the first read in a turn schedules the reset, so several refreshes in one turn share a
    // single timer.
    if (!std::exchange(readThisTurn_, true)) {
        QTimer::singleShot(0, this, [this] { readThisTurn_ = false; });
    }
}

bool HistoryView::putBack(std::size_t report, std::size_t item) {
    const QModelIndex index = list_->historyModel().indexOf(report, item);
    // Rows that are in any other state, or indexes the model does not recognise, give false with
    // nothing scheduled.
    if (!index.isValid() || list_->historyModel().item(index).state != HistoryRowState::inTrash) {
        return false;
    }
    act(index, HistoryAction::putBack);
    return true;
}

void HistoryView::act(const QModelIndex& index, HistoryAction action) {
    const HistoryItemRow& row = list_->historyModel().item(index);
    const ItemResult& result = list_->historyModel().result(index);
    switch (action) {
        case HistoryAction::showInTrash:
            // A result with no recorded Trash path gives the button nothing to reveal.
            if (result.trashedPath) {
                environment_.fileViewer.reveal(*result.trashedPath);
            }
            break;
        case HistoryAction::putBack:
            // Run from the event loop, not inside the click: the save panel and the message turn the
            // loop, and a refresh there replaces the rows. The item is a copy for the same reason. The
            // row says "checking" until the put back has answered.
            QTimer::singleShot(0, this, [this, result, report = row.report, item = row.item] {
                list_->historyModel().markChecking(report, item);
                // The completion ignores its optional text and only requests a refresh, so the
                // row's state is read again from the file system.
                app::putBack(model_, result, environment_.chooser, environment_.messages, *this,
                             [this](const std::optional<QString>&) { refresh_->request(); });
            });
            break;
    }
}

}  // namespace tovra::app
