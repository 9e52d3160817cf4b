#include "app/shell/UpdateDialog.hpp"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "app/model/BoundedQString.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/Labels.hpp"
#include "app/shell/OutsideTextLabel.hpp"
#include "app/shell/Tints.hpp"

namespace tovra::app {
namespace {

/// The most characters of the texts around the notes (they carry the feed's version).
constexpr std::size_t kMaxBodyCharacters = 1000;

struct Look {
    QString symbol;
    NamedTint tint;
    QString titleKey;
};

Look lookOf(UpdateDialog::Kind kind) {
    switch (kind) {
        case UpdateDialog::Kind::available:
            return {QStringLiteral("icloud.and.arrow.down"), NamedTint::blue,
                    QStringLiteral("update.available.title")};
        case UpdateDialog::Kind::upToDate:
            return {QStringLiteral("checkmark.circle.fill"), NamedTint::green,
                    QStringLiteral("update.upToDate.title")};
        case UpdateDialog::Kind::failed: break;
    }
    return {QStringLiteral("exclamationmark.triangle"), NamedTint::orange,
            QStringLiteral("update.failed.title")};
}

}  // namespace

UpdateDialog::UpdateDialog(const std::optional<AvailableUpdate>& update, std::optional<UpdateFailure> failure,
                           const QString& runningVersion, std::function<void(const QUrl&)> openURL,
                           QWidget* parent)
    : QDialog(parent),
      kind_(update    ? Kind::available
            : failure ? Kind::failed
                      : Kind::upToDate) {
    setObjectName(QStringLiteral("updateDialog"));
    setWindowTitle(L10n::text(QStringLiteral("update.title")));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);

    const Look look = lookOf(kind_);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    const int symbolSize = QFontMetrics(textFont(TextStyle::title2)).height() * 3 / 2;
    header->addWidget(tintedSymbolLabel(look.symbol, symbolSize, tintColor(look.tint), this), 0,
                      Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    title_ = new OutsideTextLabel(L10n::text(look.titleKey), TextStyle::title3, this, QFont::DemiBold);
    title_->setObjectName(QStringLiteral("updateTitle"));
    texts->addWidget(title_);
    QString body;
    switch (kind_) {
        case Kind::available:
            body = L10n::format(QStringLiteral("update.available.body"), {update->version, runningVersion});
            break;
        case Kind::upToDate:
            body = L10n::format(QStringLiteral("update.upToDate.body"), {runningVersion});
            break;
        case Kind::failed:
            body =
                L10n::text(failure == UpdateFailure::rejected ? QStringLiteral("update.failed.rejected")
                                                              : QStringLiteral("update.failed.unreachable"));
            break;
    }
    body_ = new OutsideTextLabel(boundedText(body, kMaxBodyCharacters), TextStyle::body, this);
    body_->setObjectName(QStringLiteral("updateBody"));
    texts->addWidget(body_);
    header->addLayout(texts, 1);
    column->addLayout(header);

    const QString notes = update ? update->notes(L10n::language()) : QString();
    if (!notes.isEmpty()) {
        QLabel* notesTitle =
            plainLabel(L10n::text(QStringLiteral("update.notes")), TextStyle::callout, this, QFont::DemiBold);
        column->addWidget(notesTitle);
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("updateNotesArea"));
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFixedHeight(kNotesHeight);
        notes_ = new OutsideTextLabel(boundedText(notes, kMaxNotesCharacters), TextStyle::callout);
        notes_->setObjectName(QStringLiteral("updateNotes"));
        notes_->setSelectable(true);
        notes_->setContentsMargins(8, 8, 8, 8);
        scroll->setWidget(notes_);
        column->addWidget(scroll);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    close_ = new QPushButton(
        L10n::text(update ? QStringLiteral("action.close") : QStringLiteral("action.ok")), this);
    close_->setObjectName(QStringLiteral("closeButton"));
    buttons->addWidget(close_);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    // Only ever a web page, and only over https: the feed's address is never handed to anything else.
    if (update && update->downloadURL.scheme() == QLatin1String("https")) {
        download_ = new QPushButton(L10n::text(QStringLiteral("update.download")), this);
        download_->setObjectName(QStringLiteral("downloadButton"));
        buttons->addWidget(download_);
        connect(download_, &QPushButton::clicked, this,
                [this, url = update->downloadURL, openURL = std::move(openURL)] {
                    openURL(url);
                    accept();
                });
    }
    column->addLayout(buttons);
    QPushButton* main = download_ != nullptr ? download_ : close_;
    main->setDefault(true);
    main->setFocus();
    // As high as the wrapped texts need at the fixed width: a window sized by its hints alone would
    // keep the height of shorter, unwrapped lines and cut the body off.
    resize(kWidth, std::max(sizeHint().height(), heightForWidth(kWidth)));
}

}  // namespace tovra::app
