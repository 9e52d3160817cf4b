#include "app/shell/SettingsWindow.hpp"

#include <QVBoxLayout>

#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/shell/SheetSlots.hpp"

namespace tovra::app {

SettingsWindow::SettingsWindow(AppModel& model, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model) {
    setObjectName(QStringLiteral("settingsWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    resize(620, 460);
    connect(&model_, &AppModel::settingsChanged, this, [this] {
        if (language_ != model_.settings().language) {
            rebuild();
        }
    });
    rebuild();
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
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = makeSettingsContent(model_, this);
    layout()->addWidget(content_);
}

}  // namespace tovra::app
