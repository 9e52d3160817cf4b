#include "app/shell/SettingsWindow.hpp"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <utility>

#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/SheetSlots.hpp"

namespace tovra::app {

SettingsWindow::SettingsWindow(AppModel& model, QWidget* parent, std::shared_ptr<const ViewSlots> views)
    : QWidget(parent, Qt::Window), model_(model), views_(std::move(views)) {
    setObjectName(QStringLiteral("settingsWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window is as large as its content, which keeps one size whichever tab is shown.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Escape and Ctrl+W close it, as they close the desktop's other such windows; closing hides it.
    auto* closeWindow = new QAction(this);
    closeWindow->setObjectName(QStringLiteral("closeSettingsAction"));
    closeWindow->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
    connect(closeWindow, &QAction::triggered, this, &QWidget::close);
    addAction(closeWindow);
    // A combo box's list closes on Escape while the key is still offered as a shortcut, without
    // claiming it, and the window would close with it: the key is claimed for any popup of this window
    // before that, so that the popup alone takes it.
    qApp->installEventFilter(this);
    // In the next turn of the event loop: the change may come from a control of the content itself
    // (the language picker), which must outlive its own signal.
    connect(
        &model_, &AppModel::settingsChanged, this,
        [this] {
            if (language_ != model_.settings().language) {
                rebuild();
            }
        },
        Qt::QueuedConnection);
    rebuild();
}

bool SettingsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
        for (const QWidget* owner = QApplication::activePopupWidget(); owner != nullptr;
             owner = owner->parentWidget()) {
            if (owner == this) {
                event->accept();
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsWindow::present() {
    show();
    if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
}

void SettingsWindow::rebuild() {
    language_ = model_.settings().language;
    setWindowTitle(L10n::text(QStringLiteral("settings.title")));
    QWidget* old = std::exchange(content_, makeSettingsContent(views_.get(), model_, this));
    if (!old) {
        layout()->addWidget(content_);
        return;
    }
    // The new content takes the old one's place at once, shown: the layout is never left without a
    // shown content, which would shrink the window to nothing and back (a window manager may then
    // place it anew).
    delete layout()->replaceWidget(old, content_);
    content_->show();
    old->hide();
    old->deleteLater();
}

}  // namespace tovra::app
