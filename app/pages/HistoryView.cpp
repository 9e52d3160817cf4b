#include "app/pages/HistoryView.hpp"

#include <QGuiApplication>
#include <QScrollArea>
#include <QTimer>

#include <cstdlib>

#include "TovraCore/engine/Localizer.hpp"
#include "TovraCore/platform/DataFolder.hpp"
#include "app/browser/ElidedLabel.hpp"
#include "app/browser/PageHeader.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/pages/PagePieces.hpp"
#include "app/pages/PageRules.hpp"
#include "app/pages/PutBack.hpp"
#include "app/platform/FileViewer.hpp"
#include "app/shell/CategoryStyle.hpp"
#include "app/shell/CoalescedRefresh.hpp"
#include "app/shell/IconTile.hpp"
#include "app/shell/LayoutClearing.hpp"
#include "app/shell/SymbolIcons.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

QString localized(const LocalizedText& text) {
    return QString::fromStdString(Localizer::shared().string(text));
}

QWidget* emptyState(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->addStretch();
    auto* glyph = new QLabel(box);
    glyph->setPixmap(SymbolIcons::pixmap(QStringLiteral("clock.arrow.circlepath"), secondaryColor(), 44,
                                         box->devicePixelRatioF()));
    layout->addWidget(glyph, 0, Qt::AlignHCenter);
    layout->addWidget(
        plainLabel(L10n::text(QStringLiteral("history.empty.title")), TextStyle::title3, box, QFont::Bold), 0,
        Qt::AlignHCenter);
    auto* message = plainLabel(L10n::text(QStringLiteral("history.empty.message")), TextStyle::body, box);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignHCenter);
    setTextTone(*message, TextTone::secondary);
    layout->addWidget(message);
    layout->addStretch();
    return box;
}

}  // namespace

HistoryView::HistoryView(AppModel& model, HistoryEnvironment environment, QWidget* parent)
    : QWidget(parent),
      model_(model),
      environment_(environment),
      body_(new QVBoxLayout),
      refresh_(new CoalescedRefresh([this] { refresh(); }, this)) {
    setObjectName(QStringLiteral("historyPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new PageHeader(L10n::text(QStringLiteral("sidebar.history")),
                                     L10n::text(QStringLiteral("page.history.subtitle")), this));
    body_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(body_, 1);

    const char* xdgDataHome = std::getenv("XDG_DATA_HOME");
    const std::string files =
        dataHomePathFor(xdgDataHome ? std::optional<std::string>(xdgDataHome) : std::nullopt, model.home()) +
        "/Trash/files";
    trashWatcher_.addPath(QString::fromStdString(files));
    connect(&trashWatcher_, &QFileSystemWatcher::directoryChanged, refresh_, &CoalescedRefresh::request);
    connect(&model_, &AppModel::historyChanged, refresh_, &CoalescedRefresh::request);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            refresh_->request();
        }
    });
    refresh();
}

void HistoryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh_->request();
}

void HistoryView::refresh() {
    clearLayout(*body_);
    const HistoryLog& history = model_.history();
    if (history.reports.empty()) {
        body_->addWidget(emptyState(this));
        return;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* blocks = new QVBoxLayout(content);
    blocks->setContentsMargins(24, 0, 24, 24);
    blocks->setSpacing(16);
    for (const auto& report : history.reports) {
        auto* block = new QVBoxLayout;
        block->setSpacing(8);
        auto* top = new QHBoxLayout;
        top->addWidget(
            plainLabel(formattedDateTime(report.finishedAt), TextStyle::headline, content, QFont::DemiBold));
        top->addStretch();
        auto* summary =
            plainLabel(L10n::format(QStringLiteral("history.summary"),
                                    {static_cast<std::int64_t>(report.count(ItemStatus::succeeded)),
                                     static_cast<std::int64_t>(report.count(ItemStatus::skipped)),
                                     static_cast<std::int64_t>(report.count(ItemStatus::failed))}),
                       TextStyle::callout, content);
        setTextTone(*summary, TextTone::secondary);
        top->addWidget(summary);
        block->addLayout(top);
        auto* card = new RowsCard(content);
        for (const auto& result : report.items) {
            auto* row = new QWidget(card);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(12, 8, 12, 8);
            line->setSpacing(12);
            line->addWidget(
                new IconTile(symbolName(result.item.category), tint(result.item.category), 26, row));
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto* title = plainLabel(localized(result.item.title), TextStyle::body, row);
            title->setWordWrap(true);
            texts->addWidget(title);
            auto* target =
                new ElidedLabel(QString::fromStdString(targetLine(result.item)), TextStyle::caption, row);
            target->setFont(locationFont());
            target->setTone(TextTone::secondary);
            texts->addWidget(target);
            if (result.reason) {
                auto* reason = plainLabel(localized(*result.reason), TextStyle::caption, row);
                reason->setWordWrap(true);
                setTextTone(*reason, TextTone::secondary);
                texts->addWidget(reason);
            }
            if (const auto restored = history.restored.find(result.id());
                restored != history.restored.end()) {
                texts->addWidget(tintedLabel(L10n::format(QStringLiteral("history.restoredTo"),
                                                          {QString::fromStdString(restored->second)}),
                                             TextStyle::caption, tintColor(NamedTint::green), row));
            }
            line->addLayout(texts, 1);
            auto* status = plainLabel(
                L10n::text(QStringLiteral("status.") + QString::fromLatin1(storedText(result.status))),
                TextStyle::caption, row);
            setTextTone(*status, TextTone::secondary);
            line->addWidget(status);
            switch (historyRowState(result, history)) {
                case HistoryRowState::inTrash: {
                    auto* show = pageButton(L10n::text(QStringLiteral("history.showInTrash")), row);
                    auto* restore = pageButton(L10n::text(QStringLiteral("history.restore")), row);
                    restore->setObjectName(QStringLiteral("restore"));
                    const std::string trashed = *result.trashedPath;
                    connect(show, &QPushButton::clicked, this,
                            [this, trashed] { environment_.fileViewer.reveal(trashed); });
                    // Run from the event loop, not inside the button: the save panel and the message
                    // turn the loop, and a refresh there replaces this row.
                    connect(restore, &QPushButton::clicked, this, [this, result] {
                        QTimer::singleShot(0, this, [this, result] {
                            putBack(model_, result, environment_.chooser, environment_.messages, *this);
                            refresh_->request();
                        });
                    });
                    line->addWidget(show);
                    line->addWidget(restore);
                    break;
                }
                case HistoryRowState::goneFromTrash: {
                    auto* gone = plainLabel(L10n::text(QStringLiteral("history.goneFromTrash")),
                                            TextStyle::caption, row);
                    setTextTone(*gone, TextTone::secondary);
                    line->addWidget(gone);
                    break;
                }
                case HistoryRowState::restored:
                case HistoryRowState::noTrashState: break;
            }
            if (reversibility(result.item.operation) == Reversibility::irreversibleToolAction &&
                result.status == ItemStatus::succeeded) {
                line->addWidget(
                    tintedLabel(L10n::text(QStringLiteral("reversibility.irreversibleToolAction")),
                                TextStyle::caption, tintColor(NamedTint::red), row));
            }
            card->addRow(row);
        }
        block->addWidget(card);
        blocks->addLayout(block);
    }
    blocks->addStretch();
    scroll->setWidget(content);
    body_->addWidget(scroll, 1);
}

}  // namespace tovra::app
