/*
 * Shows a Confirmation as a window-modal QMessageBox that deletes itself on close and runs the
 * callback only when its destructive button was the one pressed.
 */
#include "app/browser/Confirmer.hpp"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "app/model/L10n.hpp"

namespace tovra::app {

void MessageBoxConfirmer::ask(QWidget& parent, const Confirmation& confirmation,
                              std::function<void()> confirmed) {
    auto* box = new QMessageBox(&parent);
    // The box deletes itself once closed, taking the lambda and its captured callback with it; as
    // a child of parent, it also goes with parent.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("confirmation"));
    box->setIcon(QMessageBox::Warning);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(confirmation.title);
    box->setText(confirmation.title);
    box->setInformativeText(confirmation.message);
    // The message carries names from outside: never let it be read as markup.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
    }
    QPushButton* confirm = box->addButton(confirmation.confirmText, QMessageBox::DestructiveRole);
    QPushButton* cancel =
        box->addButton(L10n::text(QStringLiteral("action.cancel")), QMessageBox::RejectRole);
    // Cancel is both the default and the escape button, so neither Return nor Escape confirms.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [box, confirm, confirmed = std::move(confirmed)](QAbstractButton* pressed) {
                         if (pressed == confirm) {
                             confirmed();
                         }
                         box->close();
                     });
    // open() returns at once; the answer arrives later through buttonClicked.
    box->open();
}

}  // namespace tovra::app
