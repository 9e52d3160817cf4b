/*
 * Shows the dashboard page as a scroll area holding one centred column. Item 0 of the column
 * layout is the header, and the last item is a stretch. Notices are inserted at index 1, and the
 * body, either the first-scan hero or the cards, goes just before the stretch. refresh runs on
 * four model signals through a CoalescedRefresh, on a one-minute timer that runs only while the
 * page is visible, and on each show. It adds or removes each piece only when the wanted state
 * differs from what is shown, so unchanged widgets survive. suggested_ points into the cards, so
 * the Return shortcuts can reach that card.
 */
#include "app/dashboard/SummaryView.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <array>
#include <chrono>

#include "app/dashboard/ActivationNotifier.hpp"
#include "app/dashboard/CategoryGrid.hpp"
#include "app/dashboard/DashboardFigures.hpp"
#include "app/dashboard/DashboardPieces.hpp"
#include "app/dashboard/ScanButton.hpp"
#include "app/dashboard/StatusCard.hpp"
#include "app/dashboard/StorageCard.hpp"
#include "app/dashboard/SuggestedCard.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/CardStyle.hpp"
#include "app/shell/CoalescedRefresh.hpp"
#include "app/shell/Labels.hpp"
#include "app/shell/NoticeCard.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

// Application icon size, in pixels, at the top of the hero.
constexpr int kHeroIconSize = 96;
// Fixed width of the hero's wrapped body text, in pixels.
constexpr int kHeroBodyWidth = 460;

struct HeroPoint {
    const char* key;
    const char* symbol;
};
// Each point pairs a localisation key with a symbol name, and both are passed to symbolLine.
constexpr std::array<HeroPoint, 3> kHeroPoints{{{"hero.point.local", "lock.shield"},
                                                {"hero.point.preview", "eye"},
                                                {"hero.point.undo", "arrow.uturn.backward.circle"}}};

// Builds the first-scan card: icon, title, centred body text, a scan button, and a centred row of
// the three points.
QWidget* makeHero(AppModel& model, QWidget* parent) {
    auto* card = new CardStyle(16, parent);
    card->setObjectName(QStringLiteral("firstScanHero"));
    QVBoxLayout& stack = *card->contentLayout();
    // The 56-pixel top and bottom margins are the only vertical padding the hero adds inside its
    // card.
    stack.setContentsMargins(0, 56, 0, 56);
    stack.setSpacing(16);
    stack.addWidget(applicationIcon(kHeroIconSize, card), 0, Qt::AlignHCenter);
    auto* title =
        plainLabel(L10n::text(QStringLiteral("hero.title")), TextStyle::title, card, QFont::DemiBold);
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    stack.addWidget(title);
    auto* body = plainLabel(L10n::text(QStringLiteral("hero.body")), TextStyle::body, card);
    body->setAlignment(Qt::AlignHCenter);
    body->setWordWrap(true);
    // A wrapping label takes no width of its own in a centred row: give it the column's.
    body->setFixedWidth(kHeroBodyWidth);
    setTextTone(*body, TextTone::secondary);
    auto* bodyRow = new QHBoxLayout;
    bodyRow->addStretch(1);
    bodyRow->addWidget(body);
    bodyRow->addStretch(1);
    stack.addLayout(bodyRow);
    stack.addSpacing(8);
    // This ScanButton is built with true, while the header's is built with false.
    stack.addWidget(new ScanButton(model, true, card), 0, Qt::AlignHCenter);
    stack.addSpacing(12);
    auto* points = new QHBoxLayout;
    points->setSpacing(24);
    points->addStretch(1);
    for (const HeroPoint& point : kHeroPoints) {
        QWidget* line = symbolLine(QString::fromLatin1(point.symbol), secondaryColor(card->palette()),
                                   L10n::text(QString::fromLatin1(point.key)), TextStyle::callout, card);
        // The point's label is kept on one line, so the stretches on both sides centre the three
        // points as one row.
        line->findChild<QLabel*>()->setWordWrap(false);
        setTextTone(*line->findChild<QLabel*>(), TextTone::secondary);
        points->addWidget(line);
    }
    points->addStretch(1);
    stack.addLayout(points);
    return card;
}

/// Names each stored file that could not be read and where it now lies, with a button that says the
/// user has seen it.
QWidget* makeSetAsideNotice(AppModel& model, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QStringList files;
    // Each set-aside file becomes one formatted line naming the file and where it is now kept.
    for (const SetAsideFile& file : model.setAsideFiles()) {
        files << L10n::format(QStringLiteral("status.setAside.file"),
                              {QString::fromStdString(file.fileName), QString::fromStdString(file.keptAt)});
    }
    layout->addWidget(noticeCard(QStringLiteral("setAsideFiles"), QStringLiteral("exclamationmark.triangle.fill"),
                                 tintColor(NamedTint::orange), L10n::text(QStringLiteral("status.setAside.title")),
                                 files, box));
    auto* seen = new QPushButton(L10n::text(QStringLiteral("action.ok")), box);
    seen->setObjectName(QStringLiteral("setAsideSeen"));
    // Told once: the files stay aside under their new names, and the next start has nothing to tell.
    QObject::connect(seen, &QPushButton::clicked, &model, [&model] { model.dismissSetAsideFiles(); });
    layout->addWidget(seen, 0, Qt::AlignRight);
    return box;
}

/// Says which of the summary's work could not start for want of a thread: a scan, the looks at the
/// home and its disk.
QWidget* makeNoThreadNotice(const ThreadRefusals& refusals, QWidget* parent) {
    // Only the refused kinds are listed. refresh builds this card only when refusals.any() is
    // true, so the list is never empty.
    QStringList texts;
    if (refusals.scan) {
        texts << L10n::text(QStringLiteral("thread.refused.scan"));
    }
    if (refusals.looks) {
        texts << L10n::text(QStringLiteral("thread.refused.looks"));
    }
    return noticeCard(QStringLiteral("summaryWithoutThread"), QStringLiteral("exclamationmark.triangle.fill"),
                      tintColor(NamedTint::orange), L10n::text(QStringLiteral("thread.refused.title")), texts,
                      parent);
}

}  // namespace

SummaryView::SummaryView(AppModel& model, ActivationNotifier& activation, QWidget* parent)
    : QScrollArea(parent),
      model_(model),
      activation_(activation),
      column_(new QWidget),
      statusLine_(plainLabel(QString(), TextStyle::callout, column_)),
      refresh_(new CoalescedRefresh([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("summaryView"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // The column is at most 1100 pixels wide (padding included) and stays in the middle.
    auto* canvas = new QWidget;
    canvas->setObjectName(QStringLiteral("summaryCanvas"));
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->addStretch(0);
    // column_ was created without a parent in the initialiser list, and this line moves it into
    // the canvas.
    column_->setParent(canvas);
    column_->setObjectName(QStringLiteral("summaryColumn"));
    column_->setMaximumWidth(kMaximumColumnWidth);
    centring->addWidget(column_, 1);
    centring->addStretch(0);
    // Top alignment keeps a short column at the top of a tall viewport.
    centring->setAlignment(column_, Qt::AlignTop);
    setWidget(canvas);

    auto* stack = new QVBoxLayout(column_);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(24);
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(plainLabel(L10n::text(QStringLiteral("summary.headline")), TextStyle::largeTitle,
                                 column_, QFont::Bold));
    statusLine_->setObjectName(QStringLiteral("statusLine"));
    setTextTone(*statusLine_, TextTone::secondary);
    titles->addWidget(statusLine_);
    header->addLayout(titles);
    header->addStretch(1);
    stack->addLayout(header);
    // The layout's order matters to refresh and showBody: header at 0, notices inserted at 1, body
    // inserted before this closing stretch.
    stack->addStretch(1);

    // Return opens the recommendations while the focus is anywhere on this page, and only here.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut =
            new QShortcut(QKeySequence(key), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // suggested_ is null while the hero is shown, so Return then does nothing.
            if (suggested_) {
                suggested_->review();
            }
        });
    }

    // The timer runs every 60,000 ms. It is started in showEvent and stopped in hideEvent, and it
    // calls refresh directly rather than through the coalescer.
    relativeTime_.setInterval(kRelativeTimeRefreshMs);
    connect(&relativeTime_, &QTimer::timeout, this, &SummaryView::refresh);
    for (const auto signal : {&AppModel::sessionChanged, &AppModel::scanStateChanged,
                              &AppModel::setAsideFilesChanged, &AppModel::threadRefusalsChanged}) {
        connect(&model_, signal, refresh_, &CoalescedRefresh::request);
    }
    refresh();
}

void SummaryView::refresh() {
    const bool hasSession = model_.session().has_value();
    // The status line is recomputed on every refresh with the current time, which is how the timer
    // renews its relative wording.
    statusLine_->setText(statusLine(model_.scanState(), model_.session(), std::chrono::system_clock::now()));

    // The static_cast relies on item 0 being the header row added in the constructor. Notices and
    // bodies are always inserted after it.
    auto* header = static_cast<QHBoxLayout*>(column_->layout()->itemAt(0)->layout());
    // The header button is created or removed only when showsHeaderButton changes, so one button
    // lasts across refreshes.
    if (showsHeaderButton(hasSession) && !headerButton_) {
        headerButton_ = new ScanButton(model_, false, column_);
        headerButton_->setObjectName(QStringLiteral("headerScanButton"));
        header->addWidget(headerButton_, 0, Qt::AlignVCenter);
    } else if (!showsHeaderButton(hasSession) && headerButton_) {
        header->removeWidget(headerButton_);
        headerButton_->deleteLater();
        // Clearing the pointer lets a later refresh create a fresh button if the header needs one
        // again.
        headerButton_ = nullptr;
    }

    // The files set aside are known from the start and only ever dismissed.
    if (model_.setAsideFiles().empty() == (setAside_ != nullptr)) {
        if (setAside_) {
            setAside_->hide();
            setAside_->deleteLater();
            setAside_ = nullptr;
        } else {
            setAside_ = makeSetAsideNotice(model_, column_);
            // Right under the header, above the hero or the cards.
            static_cast<QVBoxLayout*>(column_->layout())->insertWidget(1, setAside_);
        }
    }

    // What could not start for want of a thread, under the header; the history's own work is told there.
    ThreadRefusals refusals = model_.threadRefusals();
    // Comparing with this flag cleared means a change in leftRecords alone neither rebuilds nor
    // shows this notice.
    refusals.leftRecords = false;
    // The notice is rebuilt only when the refusals change. Both notices go in at index 1, so
    // whichever was inserted last sits above the other.
    if (refusals != noThreadShown_) {
        if (noThread_) {
            noThread_->hide();
            noThread_->deleteLater();
            noThread_ = nullptr;
        }
        noThreadShown_ = refusals;
        if (refusals.any()) {
            noThread_ = makeNoThreadNotice(refusals, column_);
            static_cast<QVBoxLayout*>(column_->layout())->insertWidget(1, noThread_);
        }
    }

    const bool hero = app::showsHero(model_.scanState(), hasSession);
    // The second test covers the first refresh. When the cards are wanted (hero false) and neither
    // body exists yet, the first test is false, but the second still builds the cards.
    if (hero != (hero_ != nullptr) || (!hero_ && !cards_)) {
        showBody(hero);
    }
}

void SummaryView::showBody(bool hero) {
    auto* stack = static_cast<QVBoxLayout*>(column_->layout());
    // Whichever body exists is removed and deleted later before the new one is built.
    for (QWidget** body : {&hero_, &cards_}) {
        if (*body) {
            stack->removeWidget(*body);
            (*body)->hide();
            (*body)->deleteLater();
            *body = nullptr;
        }
    }
    // suggested_ lived inside cards_, which is being deleted, so the Return shortcuts must not
    // reach it.
    suggested_ = nullptr;
    // Before the closing stretch.
    const int at = stack->count() - 1;
    if (hero) {
        hero_ = makeHero(model_, column_);
        stack->insertWidget(at, hero_);
        return;
    }
    cards_ = new QWidget(column_);
    cards_->setObjectName(QStringLiteral("summaryCards"));
    auto* cards = new QVBoxLayout(cards_);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(24);
    cards->addWidget(new StorageCard(model_, cards_));
    // The two cards of this row share one height.
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    suggested_ = new SuggestedCard(model_, cards_);
    row->addWidget(suggested_, 1);
    // Only the status card receives the activation notifier.
    row->addWidget(new StatusCard(model_, activation_, cards_), 1);
    cards->addLayout(row);
    cards->addWidget(new CategoryGrid(model_, cards_));
    stack->insertWidget(at, cards_);
}

void SummaryView::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    // While hidden, the timer was stopped, so showing refreshes at once to catch up the relative
    // time.
    refresh();
    relativeTime_.start();
}

void SummaryView::hideEvent(QHideEvent* event) {
    // The timer is stopped before the base handler runs, so no refresh happens for a hidden page.
    relativeTime_.stop();
    QScrollArea::hideEvent(event);
}

QWidget* makeSummaryView(AppModel& model, QWidget* parent) {
    // The view holds the notifier by reference. Reparenting it to the view afterwards makes them
    // live and die together.
    auto* activation = ActivationNotifier::forApplication(nullptr);
    auto* view = new SummaryView(model, *activation, parent);
    activation->setParent(view);
    return view;
}

}  // namespace tovra::app
