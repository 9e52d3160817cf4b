/*
 * Builds the update dialog in stages shared by its public constructors. The private constructor
 * lays out the symbol, title and body for a Kind. The checking constructor adds a busy bar; the
 * result constructor adds the notes area and, for an https download address, a download button.
 * Both end in `addButtons`, which must come last because it places the download button and sizes
 * the window to everything added before. The result's Kind follows from which of update and
 * failure are present.
 */
#include "app/shell/UpdateDialog.hpp"

#include <QHBoxLayout>
#include <QProgressBar>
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

// The header's symbol name, tint and title text key for one Kind.
struct Look {
    QString symbol;
    NamedTint tint;
    QString titleKey;
};

Look lookOf(UpdateDialog::Kind kind) {
    // failed breaks out to the shared return below, which also covers any value not listed.
    switch (kind) {
        case UpdateDialog::Kind::checking:
            return {QStringLiteral("arrow.triangle.2.circlepath"), NamedTint::blue,
                    QStringLiteral("update.checking.title")};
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

QString failureKey(UpdateFailure failure) {
    // unreachable and any unlisted value share the last key.
    switch (failure) {
        case UpdateFailure::rejected: return QStringLiteral("update.failed.rejected");
        case UpdateFailure::timedOut: return QStringLiteral("update.failed.timeout");
        case UpdateFailure::unreachable: break;
    }
    return QStringLiteral("update.failed.unreachable");
}

UpdateDialog::Kind kindOf(const std::optional<AvailableUpdate>& update,
                          std::optional<UpdateFailure> failure) {
    // An update wins over a failure: both present gives available, neither gives upToDate.
    return update    ? UpdateDialog::Kind::available
           : failure ? UpdateDialog::Kind::failed
                     : UpdateDialog::Kind::upToDate;
}

QString bodyOf(const std::optional<AvailableUpdate>& update, std::optional<UpdateFailure> failure,
               const QString& runningVersion) {
    // Same precedence as kindOf, so title and body describe the same outcome.
    if (update) {
        // The new version is the first format argument and the running version the second.
        return L10n::format(QStringLiteral("update.available.body"), {update->version, runningVersion});
    }
    if (failure) {
        return L10n::text(failureKey(*failure));
    }
    return L10n::format(QStringLiteral("update.upToDate.body"), {runningVersion});
}

}  // namespace

UpdateDialog::UpdateDialog(Kind kind, const QString& body, QWidget* parent)
    : QDialog(parent), kind_(kind), column_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("updateDialog"));
    setWindowTitle(L10n::text(QStringLiteral("update.title")));
    // Width is fixed; addButtons sets the height.
    setFixedWidth(kWidth);
    column_->setContentsMargins(24, 24, 24, 24);
    column_->setSpacing(14);

    const Look look = lookOf(kind_);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    // One and a half title2 line heights: a 20-pixel line gives a 30-pixel symbol.
    const int symbolSize = QFontMetrics(textFont(TextStyle::title2)).height() * 3 / 2;
    header->addWidget(tintedSymbolLabel(look.symbol, symbolSize, tintColor(look.tint), this), 0,
                      Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    title_ = new OutsideTextLabel(L10n::text(look.titleKey), TextStyle::title3, this, QFont::DemiBold);
    title_->setObjectName(QStringLiteral("updateTitle"));
    texts->addWidget(title_);
    body_ = new OutsideTextLabel(boundedText(body, kMaxBodyCharacters), TextStyle::body, this);
    body_->setObjectName(QStringLiteral("updateBody"));
    texts->addWidget(body_);
    // The texts take the stretch, so the symbol keeps its size and the texts wrap in the rest of
    // the row.
    header->addLayout(texts, 1);
    column_->addLayout(header);
}

UpdateDialog::UpdateDialog(Checking, QWidget* parent)
    : UpdateDialog(Kind::checking, L10n::text(QStringLiteral("update.checking.body")), parent) {
    busy_ = new QProgressBar(this);
    busy_->setObjectName(QStringLiteral("updateBusy"));
    busy_->setRange(0, 0);  // no steps to count: a bar that only moves
    busy_->setTextVisible(false);
    // The bar shows no text, so it takes the title as its accessible name.
    busy_->setAccessibleName(title_->text());
    column_->addWidget(busy_);
    // No download button exists here, so the close button becomes the default.
    addButtons(QStringLiteral("action.close"));
}

UpdateDialog::UpdateDialog(const std::optional<AvailableUpdate>& update, std::optional<UpdateFailure> failure,
                           const QString& runningVersion, std::function<void(const QUrl&)> openURL,
                           QWidget* parent)
    : UpdateDialog(kindOf(update, failure), bodyOf(update, failure, runningVersion), parent) {
    // No update, or empty notes, leaves the notes section out.
    const QString notes = update ? update->notes(L10n::language()) : QString();
    if (!notes.isEmpty()) {
        QLabel* notesTitle =
            plainLabel(L10n::text(QStringLiteral("update.notes")), TextStyle::callout, this, QFont::DemiBold);
        column_->addWidget(notesTitle);
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("updateNotesArea"));
        // The label follows the viewport's width and wraps, and the fixed height keeps long notes
        // from growing the dialog.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFixedHeight(kNotesHeight);
        // Made without a parent; setWidget below hands it to the scroll area.
        notes_ = new OutsideTextLabel(boundedText(notes, kMaxNotesCharacters), TextStyle::callout);
        notes_->setObjectName(QStringLiteral("updateNotes"));
        notes_->setSelectable(true);
        notes_->setContentsMargins(8, 8, 8, 8);
        scroll->setWidget(notes_);
        column_->addWidget(scroll);
    }

    // Only ever a web page, and only over https: the feed's address is never handed to anything else.
    if (update && update->downloadURL.scheme() == QLatin1String("https")) {
        download_ = new QPushButton(L10n::text(QStringLiteral("update.download")), this);
        download_->setObjectName(QStringLiteral("downloadButton"));
        connect(download_, &QPushButton::clicked, this,
                [this, url = update->downloadURL, openURL = std::move(openURL)] {
                    openURL(url);
                    // The dialog closes as accepted once the page has been asked for.
                    accept();
                });
    }
    // A found update offers Close next to Download; every other outcome offers OK.
    addButtons(update ? QStringLiteral("action.close") : QStringLiteral("action.ok"));
}

void UpdateDialog::addButtons(const QString& closeKey) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    close_ = new QPushButton(L10n::text(closeKey), this);
    close_->setObjectName(QStringLiteral("closeButton"));
    buttons->addWidget(close_);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    // Added after the close button, so the download button sits rightmost.
    if (download_ != nullptr) {
        buttons->addWidget(download_);
    }
    column_->addLayout(buttons);
    // The download button, when there is one, is default and focused, so Enter opens the page;
    // otherwise Enter closes.
    QPushButton* main = download_ != nullptr ? download_ : close_;
    main->setDefault(true);
    main->setFocus();
    // As high as the wrapped texts need at the fixed width: a window sized by its hints alone would
    // keep the height of shorter, unwrapped lines and cut the body off.
    resize(kWidth, std::max(sizeHint().height(), heightForWidth(kWidth)));
}

}  // namespace tovra::app
