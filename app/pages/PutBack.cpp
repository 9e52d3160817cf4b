#include "app/pages/PutBack.hpp"

#include <QMessageBox>
#include <QPointer>

#include "app/browser/FindingText.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/BoundedQString.hpp"
#include "app/model/L10n.hpp"
#include "app/model/PathText.hpp"
#include "app/model/TextInPlace.hpp"
#include "app/pages/PutBackDialog.hpp"

namespace tovra::app {

std::optional<std::string> DialogDestinationChooser::choose(QWidget& parent, const QString& title,
                                                            const PutBackName& offered,
                                                            const std::string& startFolder) {
    PutBackDialog dialog(title, offered, startFolder, PutBackDialog::chooseWithFileDialog, &parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.destination();
}

void MessageBoxSink::show(QWidget& parent, const QString& message) {
    QMessageBox box(&parent);
    box.setTextFormat(Qt::PlainText);
    box.setText(message);
    box.setStandardButtons(QMessageBox::NoButton);
    box.addButton(L10n::text(QStringLiteral("action.ok")), QMessageBox::AcceptRole);
    box.exec();
}

namespace {

/// The alert's one line: the path put back to (cut as a value, its names in their places) or the
/// failure (cut as a line, the paths it names already in place), with the control characters of either
/// shown as U+FFFD, as the history's line shows them.
QString outcomeMessage(const RestoreResult& result) {
    return result.kind == RestoreResult::Kind::success
               ? L10n::format(QStringLiteral("history.restored"),
                              {oneLine(PathText::shownWholePath(result.text.toStdString()))})
               : oneLine(boundedLineInPlace(result.text));
}

}  // namespace

void putBack(AppModel& model, const ItemResult& item, DestinationChooser& chooser, MessageSink& sink,
             QWidget& parent, PutBackDone finished) {
    const QPointer<QWidget> page(&parent);
    const auto finish = [page, &sink, finished = std::move(finished)](const std::optional<QString>& message) {
        if (!page) {
            return;
        }
        if (message) {
            sink.show(*page, *message);
        }
        if (finished) {
            finished(message);
        }
    };
    model.restore(item, std::nullopt, [&model, item, &chooser, page, finish](const RestoreAnswer& first) {
        if (!page) {
            return;
        }
        if (first.result) {
            finish(outcomeMessage(*first.result));
            return;
        }
        // The panel opens where the answer says: the item's folder, or the nearest above it, that was
        // there and answered the look off the window's thread, which looks at no folder itself.
        const std::string start = first.startFolder.empty() ? model.home() : first.startFolder;
        const auto chosen = chooser.choose(*page, L10n::text(QStringLiteral("history.chooseDestination")),
                                           putBackName(item), start);
        if (!chosen) {
            finish(std::nullopt);
            return;
        }
        // The second attempt is the last: a taken place is reported, never asked about again.
        model.restore(item, *chosen, [finish](const RestoreAnswer& second) {
            finish(second.result ? outcomeMessage(*second.result)
                                 : L10n::text(QStringLiteral("history.destinationTaken")));
        });
    });
}

}  // namespace tovra::app
