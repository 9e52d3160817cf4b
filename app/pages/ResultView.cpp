/*
 * Builds the page that shows a finished run's report. A scroll area holds the header (badge, title
 * and counts), the byte tiles, optional notices and the item list. A divider and a footer with
 * History and Done sit below it and never scroll. The report is read only while the constructor
 * runs: the item list's model takes its own texts through `setReport`. Done clears the model's
 * execution. History also switches the sidebar to the history. Return and Enter press Done.
 */
#include "app/pages/ResultView.hpp"

#include <QFrame>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/dashboard/DashboardPieces.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/pages/PagePieces.hpp"
#include "app/pages/PageRules.hpp"
#include "app/pages/ResultBadge.hpp"
#include "app/pages/ResultItemList.hpp"
#include "app/platform/FileViewer.hpp"
#include "app/shell/CardStyle.hpp"
#include "app/shell/DiskFigures.hpp"
#include "app/shell/NoticeCard.hpp"
#include "app/shell/ProminentButton.hpp"
#include "app/shell/SymbolIcons.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

// Makes one stretchable tile: a symbol label, a large figure and a wrapped secondary caption, all
// on a card owned by `parent`.
QWidget* tile(const QString& label, const QString& symbol, const QColor& color, const QString& value,
              const QString& caption, QWidget* parent) {
    auto* card = new CardStyle(16, parent);
    auto* layout = card->contentLayout();
    // The tile's texts take its whole width, so that the caption wraps at the card's edge rather than
    // at the narrow width a wrapping label asks for.
    layout->setAlignment(Qt::AlignTop);
    layout->setSpacing(4);
    layout->addWidget(symbolLabel(symbol, label, color, TextStyle::caption, card, QFont::DemiBold));
    layout->addWidget(figureLabel(value, 26, card));
    auto* under = plainLabel(caption, TextStyle::caption, card);
    under->setWordWrap(true);
    // Room for a caption that wraps once: the card's height is settled before the label's width is.
    under->setMinimumHeight(2 * under->fontMetrics().lineSpacing());
    setTextTone(*under, TextTone::secondary);
    layout->addWidget(under);
    return card;
}

}  // namespace

ResultView::ResultView(AppModel& model, const ExecutionReport& report, FileViewer& fileViewer,
                       QWidget* parent)
    : QWidget(parent),
      model_(model),
      history_(pageButton(L10n::text(QStringLiteral("result.openHistory")), this)),
      done_(pageButton(L10n::text(QStringLiteral("action.done")), this)) {
    setObjectName(QStringLiteral("result"));
    setFocusPolicy(Qt::StrongFocus);
    // One flag picks the tint, the badge's symbol and the title's text key, so a partial run is
    // orange with an exclamation mark and a finished one green with a checkmark.
    const bool partial = isPartial(report);
    const QColor tintColour = tintColor(partial ? NamedTint::orange : NamedTint::green);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    // Only the scroll area gets stretch (1, added below), so the divider and footer keep their
    // place while the content scrolls; `setWidgetResizable` makes the content follow the
    // viewport's width.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    // The items' cards keep their own distance from the edges, so that the list takes the whole width.
    auto* page = new QVBoxLayout(content);
    page->setContentsMargins(0, 32, 0, 24);
    page->setSpacing(24);
    auto* layout = new QVBoxLayout;
    // Header, tiles and notices go into this inner layout, inset by `kSideInset`, so their edges
    // line up with the item cards that the delegate insets itself.
    layout->setContentsMargins(CardListDelegate::kSideInset, 0, CardListDelegate::kSideInset, 0);
    layout->setSpacing(24);
    page->addLayout(layout);

    auto* header = new QVBoxLayout;
    header->setSpacing(12);
    header->addWidget(
        new ResultBadge(tintColour, partial ? QStringLiteral("exclamationmark") : QStringLiteral("checkmark"),
                        content),
        0, Qt::AlignHCenter);
    header->addWidget(plainLabel(L10n::text(partial ? QStringLiteral("result.title.partial")
                                                    : QStringLiteral("result.title.done")),
                                 TextStyle::title, content, QFont::Bold),
                      0, Qt::AlignHCenter);
    auto* counts = plainLabel(countLine(report), TextStyle::callout, content);
    counts->setWordWrap(true);
    counts->setAlignment(Qt::AlignHCenter);
    setTextTone(*counts, TextTone::secondary);
    header->addWidget(counts);
    layout->addLayout(header);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    tiles->addWidget(tile(L10n::text(QStringLiteral("result.movedToTrash")), QStringLiteral("trash.fill"),
                          accentColor(), byteText(report.totalBytesMovedToTrash()),
                          L10n::text(QStringLiteral("result.movedToTrash.caption")), content),
                     1);
    // The tool-reported tile appears only for at least one byte; otherwise two tiles split the
    // width, each with stretch 1.
    if (report.totalToolReportedBytes() >= 1) {
        tiles->addWidget(
            tile(L10n::text(QStringLiteral("result.toolReported")), QStringLiteral("server.rack"),
                 tintColor(NamedTint::cyan), byteText(report.totalToolReportedBytes()),
                 L10n::text(QStringLiteral("result.toolReported.caption")), content),
            1);
    }
    tiles->addWidget(
        tile(L10n::text(QStringLiteral("result.availableNow")), QStringLiteral("internaldrive.fill"),
             secondaryColor(), byteText(freeBytesAfter(report)), deltaText(report.diskDelta()), content),
        1);
    layout->addLayout(tiles);

    // The notice appears only when the model says the history was not saved.
    if (!model.isHistorySaved()) {
        layout->addWidget(historyNotSavedNotice(model.dataFolder(), content));
    }

    // The Trash button exists only when at least one byte went to the Trash; otherwise `trash_`
    // stays null, which `trashButton()` returns.
    if (report.totalBytesMovedToTrash() >= 1) {
        trash_ = pageButton(L10n::text(QStringLiteral("result.openTrash")), content);
        trash_->setIcon(SymbolIcons::icon(QStringLiteral("trash"), palette().color(QPalette::ButtonText)));
        // The home Trash the trasher moved the items into; never "~/.Trash".
        const std::string filesFolder = model.dataHome() + "/Trash/files";
        // `filesFolder` is captured by value, but `fileViewer` by reference, so the viewer must
        // outlive this view.
        connect(trash_, &QPushButton::clicked, this,
                [&fileViewer, filesFolder] { fileViewer.showTrash(filesFolder); });
        // Lighter at its edge than a notice: it tells of no fault.
        layout->addWidget(noticeCard(
            QStringLiteral("trashCard"), QStringLiteral("info"), tintColor(NamedTint::blue),
            L10n::format(QStringLiteral("result.trash.title"), {byteText(report.totalBytesMovedToTrash())}),
            L10n::text(QStringLiteral("result.trash.body")), trash_, content, 51));
    }

    auto* items = new QVBoxLayout;
    items->setSpacing(8);
    auto* heading = plainLabel(L10n::text(QStringLiteral("result.items")), TextStyle::subheadline, content,
                               QFont::DemiBold);
    // The heading gets the same side inset as the cards, because the `items` layout goes straight
    // into `page` without the inset, so the list itself spans the full width.
    heading->setContentsMargins(CardListDelegate::kSideInset, 0, CardListDelegate::kSideInset, 0);
    setTextTone(*heading, TextTone::secondary);
    items->addWidget(heading);
    items_ = new ResultItemList(content);
    items_->itemsModel().setReport(report, model.homeForms());
    items->addWidget(items_);
    page->addLayout(items);
    // The stretch keeps a short page at the top of the viewport instead of spreading it out.
    page->addStretch();
    scroll->setWidget(content);
    frame->addWidget(scroll, 1);

    frame->addWidget(divider(this));
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    history_->setIcon(
        SymbolIcons::icon(QStringLiteral("clock.arrow.circlepath"), palette().color(QPalette::ButtonText)));
    footer->addWidget(history_);
    footer->addStretch();
    makeProminent(*done_);
    footer->addWidget(done_);
    frame->addLayout(footer);

    // Clears the execution before selecting the history, so the sidebar change happens with no
    // sheet open.
    connect(history_, &QPushButton::clicked, this, [this] {
        model_.setExecution(ExecutionNone{});
        model_.setSidebar(SidebarItem::history);
    });
    connect(done_, &QPushButton::clicked, this, [this] { model_.setExecution(ExecutionNone{}); });
}

// The view takes strong focus (set in the constructor), so Return and Enter reach it and press
// Done; every other key goes to the default handling.
void ResultView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        done_->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace tovra::app
