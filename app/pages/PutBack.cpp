#include "app/pages/PutBack.hpp"

#include <QFileInfo>
#include <QMessageBox>

#include "app/browser/FindingText.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/BoundedQString.hpp"
#include "app/model/L10n.hpp"
#include "app/model/PathText.hpp"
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
/// failure (cut as a line), with the control characters of either shown as U+FFFD, as the history's
/// line shows them.
QString outcomeMessage(const RestoreResult& result) {
    return result.kind == RestoreResult::Kind::success
               ? L10n::format(QStringLiteral("history.restored"),
                              {oneLine(PathText::shownWholePath(result.text.toStdString()))})
               : oneLine(boundedLine(result.text));
}

}  // namespace

std::optional<QString> putBack(AppModel& model, const ItemResult& item, DestinationChooser& chooser,
                               MessageSink& sink, QWidget& parent) {
    const auto report = [&](const QString& message) {
        sink.show(parent, message);
        return std::optional<QString>(message);
    };
    if (const auto first = model.restore(item, std::nullopt)) {
        return report(outcomeMessage(*first));
    }
    const QString former = QString::fromStdString(item.item.target.path.value_or(std::string()));
    const QString formerFolder = QFileInfo(former).absolutePath();
    const std::string start =
        !former.isEmpty() && QFileInfo(formerFolder).isDir() ? formerFolder.toStdString() : model.home();
    const auto chosen = chooser.choose(parent, L10n::text(QStringLiteral("history.chooseDestination")),
                                       putBackName(item), start);
    if (!chosen) {
        return std::nullopt;
    }
    // The second attempt is the last: a taken place is reported, never asked about again.
    if (const auto second = model.restore(item, *chosen)) {
        return report(outcomeMessage(*second));
    }
    return report(L10n::text(QStringLiteral("history.destinationTaken")));
}

}  // namespace tovra::app
